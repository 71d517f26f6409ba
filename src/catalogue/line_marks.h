// Where the line ends and tabs of a piece of text lie, one bit per byte, so
// that a reader of millions of short lines finds each line and each tab
// without a library call per line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvex {

class LineMarks {
 public:
  // Marks the bytes of text; the marks stay valid while text does.
  void mark(const char* text, std::size_t size);

  // The marks in words of 64 bytes: bit i of word w stands for byte 64 * w + i.
  std::size_t words() const { return newlines_.size(); }
  std::uint64_t newlines(std::size_t word) const { return newlines_[word]; }

  // Whether a tab lies in [begin, end); inline, as it is asked once a line.
  bool tab_between(std::size_t begin, std::size_t end) const {
    if (begin >= end) return false;
    std::size_t first = begin / 64;
    std::size_t last = (end - 1) / 64;
    std::uint64_t head = tabs_[first] & (~std::uint64_t{0} << (begin % 64));
    if (first == last) return (head & (~std::uint64_t{0} >> (63 - (end - 1) % 64))) != 0;
    if (head != 0) return true;
    for (std::size_t w = first + 1; w < last; ++w) {
      if (tabs_[w] != 0) return true;
    }
    return (tabs_[last] & (~std::uint64_t{0} >> (63 - (end - 1) % 64))) != 0;
  }

 private:
  std::vector<std::uint64_t> newlines_;  // bit i of word w: byte 64 * w + i is '\n'
  std::vector<std::uint64_t> tabs_;
};

}  // namespace orvex
