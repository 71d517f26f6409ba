// Text escaped for JSON strings, for HTML and for links.
#pragma once

#include <string>
#include <string_view>

namespace orvex_view {

// A JSON string literal with its quotes; bytes that are not valid UTF-8
// become U+FFFD, and '<' is written "\u003c" so the text can sit in a
// page's script.
std::string json_string(std::string_view text);
// A number, or null for NaN and infinities.
std::string json_number(double value);
std::string html_escape(std::string_view text);
// A link to a file beside the page: "./" and the name with every byte but
// letters, digits and "-._~" percent-encoded, so that no name reads as a
// scheme ("javascript:"), a fragment ("#") or an escape ("%41").
std::string relative_link(std::string_view file_name);
// Length of the valid UTF-8 sequence at i, or 0 when it is not one.
std::size_t utf8_length(std::string_view text, std::size_t i);
// Appends the valid UTF-8 sequence at i, or U+FFFD for the one byte at i
// that begins none; the bytes of the text taken.
std::size_t append_utf8_or_replacement(std::string& out, std::string_view text, std::size_t i);

}  // namespace orvex_view
