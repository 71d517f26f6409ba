// Header-only text helpers shared by the controller simulator and the
// end-to-end harness: two programs that link nothing of each other.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace shared {

// Lines of a text split at "\r\n" or "\n", without their line ends; a final
// line end adds no empty line.
inline std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace shared
