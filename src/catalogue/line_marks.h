// Where the line ends and tabs of 64 bytes of text lie, one bit per byte, so
// that a reader of millions of short lines finds each line and each tab
// without a library call or a byte loop per line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvex {

struct LineMarks {
  std::uint64_t newlines = 0;  // bit i: byte i is '\n'
  std::uint64_t tabs = 0;      // bit i: byte i is '\t'
};

// The marks of size bytes of text, at most 64; unmarked bits are 0. The
// marks of whole words come from the reader's chosen steps (dump_path.h).
LineMarks mark_bytes(const char* text, std::size_t size);

}  // namespace orvex
