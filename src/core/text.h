// Text helpers every floor shares: line ends, letter case, comma lists and
// numbers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orvex {

// The text without the CR and LF characters that end it.
std::string without_line_ends(const std::string& text);

// The text with A to Z as a to z; other bytes stay, whatever the locale.
std::string lower_case(std::string text);

// The non-empty items of a comma-separated list, in order.
std::vector<std::string> split_list(const std::string& value);

// A decimal integer from the start of the text: optional sign, then digits,
// stopping at the first other character; 0 without leading digits. Values
// beyond the range of int saturate.
int read_number(const std::string& text);

// Saturates a wide value into an int.
int saturate(long long value);

// Reads an integer from `at` the way C reads a literal: blanks, a sign, then
// decimal, octal after a leading 0, or hexadecimal after 0x. *end is where
// reading stopped; false when there was no digit. Huge values are bounded.
bool read_c_literal(const std::string& text, std::size_t at, long long* value, std::size_t* end);

}  // namespace orvex
