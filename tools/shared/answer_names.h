// The name under answers/ of a command's answer file: the simulator reads
// it, tests write it, so both spell it here.
#pragma once

#include <string>

namespace shared {

// The command with "\ / : * ? " < > |" and control characters as "_".
inline std::string answer_file_name(const std::string& command) {
  std::string name = command;
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 32 || std::string("\\/:*?\"<>|").find(c) != std::string::npos)
      c = '_';
  }
  return name;
}

}  // namespace shared
