// Where the line ends and tabs of 64 bytes of text lie, one bit per byte, so
// that a reader of millions of short lines finds each line and each tab
// without a library call or a byte loop per line.
#pragma once

#include <cstddef>
#include <cstdint>

// The one choice of paths for the dump's reading: the vector ones where the
// compiler targets a processor that has them, else the portable ones.
// ORVEX_PORTABLE_DUMP builds the portable ones alone, as for a processor
// without vectors; the tests build both.
#if defined(__SSE2__) && !defined(ORVEX_PORTABLE_DUMP)
#define ORVEX_DUMP_SSE2 1
#include <emmintrin.h>
#else
#define ORVEX_DUMP_SSE2 0
#endif
#if (defined(__x86_64__) || defined(__i386__)) && !defined(ORVEX_PORTABLE_DUMP)
#define ORVEX_DUMP_WIDE_LOOP 1  // a second build of the loop for newer processors
#else
#define ORVEX_DUMP_WIDE_LOOP 0
#endif

namespace orvex {

struct LineMarks {
  std::uint64_t newlines = 0;  // bit i: byte i is '\n'
  std::uint64_t tabs = 0;      // bit i: byte i is '\t'
};

// The marks of size bytes of text, at most 64; unmarked bits are 0.
LineMarks mark_bytes(const char* text, std::size_t size);

// The marks of 64 bytes of text. Inline: it runs once every 64 bytes.
inline LineMarks mark_word(const char* text) {
#if ORVEX_DUMP_SSE2
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i* lanes = reinterpret_cast<const __m128i*>(text);
  __m128i l0 = _mm_loadu_si128(lanes), l1 = _mm_loadu_si128(lanes + 1);
  __m128i l2 = _mm_loadu_si128(lanes + 2), l3 = _mm_loadu_si128(lanes + 3);
  auto bits = [](__m128i lane, __m128i c) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lane, c))));
  };
  LineMarks marks;
  marks.newlines = bits(l0, newline) | bits(l1, newline) << 16 | bits(l2, newline) << 32 |
                   bits(l3, newline) << 48;
  // Most words hold no tab: one test says so.
  __m128i t0 = _mm_cmpeq_epi8(l0, tab), t1 = _mm_cmpeq_epi8(l1, tab);
  __m128i t2 = _mm_cmpeq_epi8(l2, tab), t3 = _mm_cmpeq_epi8(l3, tab);
  if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(t0, t1), _mm_or_si128(t2, t3))) != 0) {
    auto mask = [](__m128i lane) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(lane)));
    };
    marks.tabs = mask(t0) | mask(t1) << 16 | mask(t2) << 32 | mask(t3) << 48;
  }
  return marks;
#else
  return mark_bytes(text, 64);
#endif
}

// The bits of 64 bytes of text equal to c.
inline std::uint64_t byte_bits(const char* text, char c) {
#if ORVEX_DUMP_SSE2
  const __m128i lane = _mm_set1_epi8(c);
  const __m128i* lanes = reinterpret_cast<const __m128i*>(text);
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    bits |= static_cast<std::uint64_t>(static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(lanes + i), lane))))
            << (16 * i);
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= static_cast<std::uint64_t>(text[i] == c) << i;
  return bits;
#endif
}

}  // namespace orvex
