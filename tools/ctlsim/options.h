// Options of a controller command, in the getopt manner of its shell.
#pragma once

#include <map>
#include <string>

#include "command.h"

namespace ctlsim {

struct Options {
  std::map<char, std::string> given;  // letter -> value ("" for a flag)
  Words operands;                     // words that are no option, in order

  bool has(char letter) const { return given.count(letter) != 0; }
  std::string value(char letter) const;
};

// Reads args against option letters such as "sc:xM": a letter followed by ':' takes
// the next word as its value. Options and operands may mix. False, with the
// offending word in *bad, for an unknown option or a missing value.
bool parse_options(const Words& args, const char* letters, Options* out, std::string* bad);

// A whole number of at least minimum; false for anything else.
bool parse_count(const std::string& text, long minimum, long* out);

}  // namespace ctlsim
