// Passwords never reach a message: every quoted command line is a masked copy.
#pragma once

#include <string>

namespace orvex {

// Overwrites every occurrence of every password with asterisks, in place.
void mask_password(std::string& text);

// A masked copy.
std::string masked(const std::string& text);

// Masks one pattern; exposed for the rule's own tests.
void mask_pattern_in(std::string& text, const std::string& pattern);

}  // namespace orvex
