/*
 * Splits a command's words into options and operands, and turns digit text into checked numbers
 * for the commands that take counts and intervals.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ctlsim {

// A flag and an absent letter both give ""; has() tells them apart.
std::string Options::value(char letter) const {
  auto found = given.find(letter);
  return found == given.end() ? std::string() : found->second;
}

bool parse_options(const Words& args, const char* letters, Options* out, std::string* bad) {
  *out = Options();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A lone "-" and words such as "-5" count as operands, so a negative number is never reported
    // as an unknown option.
    if (word.size() < 2 || word[0] != '-' || (word[1] >= '0' && word[1] <= '9')) {
      out->operands.push_back(word);
      continue;
    }
    // Options cannot be joined: "-sx" is longer than two characters and is refused. The ':' test
    // is needed because strchr would find the markers in letters too.
    const char* at = word.size() == 2 ? strchr(letters, word[1]) : nullptr;
    if (at == nullptr || word[1] == ':') {
      *bad = word;
      return false;
    }
    if (at[1] == ':') {
      if (i + 1 >= args.size()) {
        *bad = word;
        return false;
      }
      // The next word is taken even if it starts with '-', and a repeated option keeps its last
      // value.
      out->given[word[1]] = args[++i];
    } else {
      out->given[word[1]] = "";
    }
  }
  return true;
}

bool parse_count(const std::string& text, long minimum, long* out) {
  // strtol alone would accept signs, leading blanks and trailing text; the digit test rules them
  // out. Overflow then shows only in errno, hence the reset before the call.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  long value = strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || value < minimum) return false;
  *out = value;
  return true;
}

}  // namespace ctlsim
