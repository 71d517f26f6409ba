/*
 * Marks newlines and tabs one byte at a time.
 */
#include "catalogue/line_marks.h"

namespace orvex {

LineMarks mark_bytes(const char* text, std::size_t size) {
  LineMarks marks;
  // Stops at 64 because a wider shift of a 64-bit value is undefined.
  for (std::size_t at = 0; at < size && at < 64; ++at) {
    std::uint64_t bit = std::uint64_t{1} << at;
    if (text[at] == '\n') marks.newlines |= bit;
    if (text[at] == '\t') marks.tabs |= bit;
  }
  return marks;
}

}  // namespace orvex
