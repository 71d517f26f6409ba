// The name rules written out once more, independently of the code under
// test: what a name read from a controller must be to reach a host command
// line or a host file name.
#pragma once

#include <string>

namespace orvex::fuzz {

// No control character, blank, nor a character the command interpreter
// reads as syntax; not empty, at most max_length bytes.
inline bool safe_in_command_line(const std::string& name, std::size_t max_length) {
  if (name.empty() || name.size() > max_length) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == ' ') return false;
    if (std::string("\"&|<>^%;").find(static_cast<char>(c)) != std::string::npos) return false;
  }
  return true;
}

// Also a single Windows file name: none of \ / : * ?, not "." or "..".
inline bool safe_as_file_name(const std::string& name, std::size_t max_length) {
  if (!safe_in_command_line(name, max_length) || name == "." || name == "..") return false;
  return name.find_first_of("\\/:*?") == std::string::npos;
}

}  // namespace orvex::fuzz
