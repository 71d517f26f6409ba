// The name rules written out once more, independently of the code under
// test: what a name read from a controller must be to reach a host command
// line or a host file name.
#pragma once

#include <cctype>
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

// A name Windows opens as a device whatever its extension: CON, NUL.txt,
// COM1... (Windows-1252 superscript one, two and three count as digits).
inline bool names_a_device(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == device) return true;
  if (stem.size() != 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)) return false;
  const unsigned char digit = static_cast<unsigned char>(stem[3]);
  return (digit >= '0' && digit <= '9') || digit == 0xb9 || digit == 0xb2 || digit == 0xb3;
}

}  // namespace orvex::fuzz
