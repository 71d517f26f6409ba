#include "core/text.h"

#include <cctype>
#include <climits>

namespace orvex {

namespace {

// Keeps products of absurdly long digit strings within long long.
constexpr long long kLiteralBound = 1000000000000LL;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// 99 exceeds every base in use, so one comparison ends the digits.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

std::string without_line_ends(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  return text.substr(0, end);
}

std::string lower_case(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::vector<std::string> split_list(const std::string& value) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // The test admits start == size, where a trailing comma or an empty text yields an empty item
  // that is dropped.
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    if (comma > start) items.push_back(value.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

int saturate(long long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int read_number(const std::string& text) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  long long magnitude = 0;
  // 3000000000 passes INT_MAX at its tenth digit, still fits long long, and comes back as INT_MAX.
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    // Stop growing once past every int; the result saturates anyway.
    if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (text[at] - '0');
  }
  return saturate(negative ? -magnitude : magnitude);
}

bool read_c_literal(const std::string& text, std::size_t at, long long* value, std::size_t* end) {
  std::size_t p = at;
  while (p < text.size() && is_space(text[p])) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  int base = 10;
  // For octal the 0 is not skipped, so a lone 0 counts as a digit. In 0x without a hex digit
  // behind it, the 0 is read and the x stops the loop.
  if (p < text.size() && text[p] == '0') {
    bool hex_prefix = p + 2 < text.size() && (text[p + 1] == 'x' || text[p + 1] == 'X') &&
                      digit_value(text[p + 2]) < 16;
    if (hex_prefix) {
      base = 16;
      p += 2;
    } else {
      base = 8;
    }
  }
  std::size_t digits = p;
  long long result = 0;
  while (p < text.size() && digit_value(text[p]) < base) {
    result = result * base + digit_value(text[p]);
    if (result > kLiteralBound) result = kLiteralBound;
    ++p;
  }
  if (p == digits) return false;
  *value = negative ? -result : result;
  *end = p;
  return true;
}

}  // namespace orvex
