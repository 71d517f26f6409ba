/*
 * Brings command text to a single spelling and derives the answers file from it. Splitting and
 * rejoining turns "  sysstat   -x" into "sysstat -x", so spacing never decides a match.
 */
#include "command.h"

#include "answer_names.h"

namespace ctlsim {

std::string trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

Words split_words(const std::string& text) {
  Words words;
  size_t start = 0;
  while (true) {
    start = text.find_first_not_of(" \t\r\n", start);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(" \t\r\n", start);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    start = end;
  }
  return words;
}

// A first at or past the end gives an empty string.
std::string join_words(const Words& words, size_t first) {
  std::string text;
  for (size_t i = first; i < words.size(); ++i) {
    if (i > first) text += ' ';
    text += words[i];
  }
  return text;
}

// Expects the join_words spelling; extra blanks would lead to another file name.
std::string answer_file(const std::string& command) {
  return "answers/" + shared::answer_file_name(command);
}

}  // namespace ctlsim
