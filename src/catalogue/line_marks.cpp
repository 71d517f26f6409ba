#include "catalogue/line_marks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvex {

namespace {

constexpr std::size_t kWordBits = 64;

#if defined(__SSE2__)
// The bits of one 16-byte lane equal to c.
std::uint64_t lane_bits(__m128i lane, __m128i c) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lane, c))));
}
#endif

}  // namespace

void LineMarks::mark(const char* text, std::size_t size) {
  std::size_t words = (size + kWordBits - 1) / kWordBits;
  newlines_.resize(words);
  tabs_.resize(words);
  std::size_t w = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i tab = _mm_set1_epi8('\t');
  for (; (w + 1) * kWordBits <= size; ++w) {
    const char* block = text + w * kWordBits;
    std::uint64_t n = 0, t = 0;
    for (int lane = 0; lane < 4; ++lane) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * lane));
      n |= lane_bits(bytes, newline) << (16 * lane);
      t |= lane_bits(bytes, tab) << (16 * lane);
    }
    newlines_[w] = n;
    tabs_[w] = t;
  }
#endif
  for (std::size_t rest = w; rest < words; ++rest) newlines_[rest] = tabs_[rest] = 0;
  for (std::size_t at = w * kWordBits; at < size; ++at) {
    std::uint64_t bit = std::uint64_t{1} << (at % kWordBits);
    if (text[at] == '\n') newlines_[at / kWordBits] |= bit;
    if (text[at] == '\t') tabs_[at / kWordBits] |= bit;
  }
}

}  // namespace orvex
