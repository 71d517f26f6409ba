/*
 * Cleans and tests names before they are recorded, rejecting bad characters rather than escaping
 * them. A caller trims with clean_name first, since the tests refuse any space, and then adds what
 * passes through append_within_limit, whose false tells it to stop.
 */
#include "discovery/safe_names.h"

#include <cstring>

namespace orvex {

namespace {

// Characters the command interpreter would read as syntax.
constexpr const char* kInterpreterSyntax = "\"&|<>^%;";
// Characters a Windows file name cannot hold.
constexpr const char* kFileNameForbidden = "\\/:*?";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_control(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
  // control characters.
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

}  // namespace

std::string clean_name(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && is_blank(text[first])) ++first;
  while (last > first && is_blank(text[last - 1])) --last;
  // Text of blanks alone gives an empty string, which is_safe_name then refuses.
  return text.substr(first, last - first);
}

bool is_safe_name(const std::string& name, std::size_t max_length) {
  if (name.empty() || name.size() > max_length) return false;
  for (char c : name) {
    if (is_control(c) || c == ' ') return false;  // first: strchr below would match NUL
    if (std::strchr(kInterpreterSyntax, c) != nullptr) return false;
  }
  return true;
}

bool is_safe_file_name(const std::string& name, std::size_t max_length) {
  if (!is_safe_name(name, max_length)) return false;
  // These pass the character tests yet name directories.
  if (name == "." || name == "..") return false;
  return name.find_first_of(kFileNameForbidden) == std::string::npos;
}

std::vector<std::string> space_separated_words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    // Runs of spaces collapse here; a tab stays inside its word.
    std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    std::size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

bool append_within_limit(std::vector<std::string>& list, const std::string& name,
                         std::size_t limit) {
  if (list.size() >= limit) return false;
  list.push_back(name);
  return true;
}

}  // namespace orvex
