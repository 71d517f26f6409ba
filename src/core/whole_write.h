// One write of our own text into a file, checked: a file system that takes
// a write in part (a full disk under Wine) says why only at the next write.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

namespace orvex {

// Why a write was refused: the platform's code (0 when it gave none) and the
// C library's error number.
struct WriteRefusal {
  unsigned long code = 0;
  int c_error = 0;
};

// Writes all of the text to an unbuffered stream, trying what was left once
// more after a short write; nothing when it all went in.
std::optional<WriteRefusal> write_whole(std::FILE* stream, std::string_view text);

}  // namespace orvex
