// A strict reader of one JSON document, written apart from the viewer's
// writer so that it checks it: RFC 8259 syntax, every string valid UTF-8
// (no overlong forms, no surrogates, nothing above U+10FFFF) with no raw
// control character, and nothing behind the value but blanks.
#pragma once

#include <string>
#include <string_view>

namespace orvex::fuzz {

// Empty when text is one well-formed JSON document, else what is wrong and where.
std::string json_problem(std::string_view text);

}  // namespace orvex::fuzz
