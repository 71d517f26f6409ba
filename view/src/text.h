// Small text helpers over string_view: the reader hands out views into its
// buffer, so nothing here allocates unless it returns a string.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex_view {

// Called for most lines of a report: the first byte decides most cases.
inline bool starts_with(std::string_view text, std::string_view prefix) {
  if (prefix.empty()) return true;
  if (text.size() < prefix.size() || text[0] != prefix[0]) return false;
  return text.compare(0, prefix.size(), prefix) == 0;
}
bool ends_with(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);
std::string_view trim(std::string_view text);

// A word of a line and where it starts and ends (end is one past).
struct Token {
  std::string_view text;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Words separated by blanks and tabs.
std::vector<Token> tokens(std::string_view line);
// Fields between tabs, each trimmed.
std::vector<std::string_view> tab_fields(std::string_view line);

// A figure as samplers print it: a decimal number, optionally followed by a
// unit ("%", "/s", "ms", "kB"...); the unit is returned through unit.
std::optional<double> parse_figure(std::string_view word, std::string* unit = nullptr);

// Whether the text is printable (no NUL or other control bytes but tab).
bool is_text(std::string_view line);

// Lower case of ASCII letters.
std::string lower(std::string_view text);

}  // namespace orvex_view
