/*
 * Cuts lines into trimmed pieces, words or tab fields, and reads figures out of them. The pieces
 * are views into the caller's text, so they last only as long as it does. Blanks here are the
 * space, the tab and the carriage return, so a CR before the line end is dropped with them.
 */
#include "text.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace orvex_view {

bool ends_with(std::string_view text, std::string_view suffix) {
  // The size is tested first, as the subtraction would wrap for a longer suffix.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string_view trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r')) --e;
  return text.substr(b, e - b);
}

std::vector<Token> tokens(std::string_view line) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t b = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > b) out.push_back({line.substr(b, i - b), b, i});
  }
  return out;
}

std::vector<std::string_view> tab_fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t b = 0;
  for (;;) {
    std::size_t t = line.find('\t', b);
    // Two tabs in a row give an empty field, so field numbers stay aligned with the header.
    out.push_back(trim(line.substr(b, t == std::string_view::npos ? std::string_view::npos : t - b)));
    if (t == std::string_view::npos) break;
    b = t + 1;
  }
  return out;
}

std::optional<double> parse_figure(std::string_view word, std::string* unit) {
  std::size_t i = 0;
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) ++i;
  std::size_t digits = 0;
  while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]))) ++i, ++digits;
  if (i < word.size() && word[i] == '.') {
    ++i;
    while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]))) ++i, ++digits;
  }
  // A sign or a dot alone is no figure.
  if (digits == 0) return std::nullopt;
  std::string_view rest = word.substr(i);
  // A unit is short and made of letters, "%" and "/"; "12abc34" is no figure.
  if (rest.size() > 4) return std::nullopt;
  for (char c : rest) {
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '%' && c != '/') return std::nullopt;
  }
  if (unit) *unit = std::string(rest);
  // std::from_chars does not accept a leading "+", so it is cut off.
  std::string_view number = word.substr(word[0] == '+' ? 1 : 0, word[0] == '+' ? i - 1 : i);
  // Most figures are whole numbers: no need for the general conversion.
  if (digits <= 15 && number.find('.') == std::string_view::npos) {
    // Up to 15 digits also fit a double exactly.
    long long whole = 0;
    for (char c : number) {
      if (c != '-') whole = whole * 10 + (c - '0');
    }
    return static_cast<double>(number[0] == '-' ? -whole : whole);
  }
  double value = 0;
  std::from_chars(number.data(), number.data() + number.size(), value);
  return value;
}

bool is_text(std::string_view line) {
  for (char c : line) {
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass, so UTF-8 or Latin-1 letters count as text.
    if (u < 0x20 && c != '\t' && c != '\r') return false;
  }
  return true;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // std::tolower needs a value in the range of unsigned char; a negative char would be undefined
  // behaviour.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace orvex_view
