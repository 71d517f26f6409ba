// The dump reader's steps in plain C++, for any processor: the yardstick of
// the vector steps beside it (dump_path_sse2.h), which give the same answers.
// Every build compiles them; dump_path.h chooses which the reader runs.
#pragma once

#include <cstdint>
#include <cstring>

#include "catalogue/dump_fields.h"
#include "catalogue/line_marks.h"

namespace orvex::dump_portable {

// The marks of 64 bytes of text.
inline __attribute__((always_inline)) LineMarks mark_word(const char* text) { return mark_bytes(text, 64); }

// The bits of 64 bytes of text equal to c.
inline __attribute__((always_inline)) std::uint64_t byte_bits(const char* text, char c) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= static_cast<std::uint64_t>(text[i] == c) << i;
  return bits;
}

// data_fields of a line of at most 32 bytes, its '\n' included, of which 32
// bytes may be read.
inline __attribute__((always_inline)) DataFields short_data_fields(const char* begin, std::size_t size) {
  return data_fields(begin, size);
}

// Whether a line starts with a given text of at most 15 bytes and its ':':
// the line's first 16 bytes (which may be read), masked, against a pattern.
class HeadedPrefix {
 public:
  HeadedPrefix() = default;
  HeadedPrefix(const std::uint64_t (&pattern)[2], const std::uint64_t (&mask)[2]) {
    std::memcpy(pattern_, pattern, sizeof pattern_);
    std::memcpy(mask_, mask, sizeof mask_);
  }
  __attribute__((always_inline)) bool starts(const char* line) const {
    std::uint64_t start[2];
    std::memcpy(start, line, sizeof start);
    return (((start[0] ^ pattern_[0]) & mask_[0]) | ((start[1] ^ pattern_[1]) & mask_[1])) == 0;
  }

 private:
  std::uint64_t pattern_[2] = {};
  std::uint64_t mask_[2] = {};
};

}  // namespace orvex::dump_portable
