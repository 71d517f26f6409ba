/*
 * Passes answers to the client's streams by length, so embedded zero bytes and percent signs go
 * through; standard error is flushed at once, standard output by the callers.
 */
#include "output.h"

#include <cstdio>

namespace ctlsim {

std::string unix_line_ends(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before LF is dropped: "a\r\r\n" becomes "a\r\n", and a lone CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i];
  }
  return result;
}

void write_out(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
}

void write_err(const std::string& text) {
  fwrite(text.data(), 1, text.size(), stderr);
  fflush(stderr);
}

}  // namespace ctlsim
