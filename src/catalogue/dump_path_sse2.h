// The dump reader's steps on SSE2 vectors, 16 bytes a compare: the same
// answers as the portable steps (dump_path_portable.h), which the tests hold
// them to. Only for a compiler that targets SSE2; dump_path.h chooses.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "catalogue/dump_fields.h"
#include "catalogue/line_marks.h"

namespace orvex::dump_sse2 {

// The marks of 64 bytes of text. Inline: it runs once every 64 bytes.
inline __attribute__((always_inline)) LineMarks mark_word(const char* text) {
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
}

// The bits of 64 bytes of text equal to c.
inline __attribute__((always_inline)) std::uint64_t byte_bits(const char* text, char c) {
  const __m128i lane = _mm_set1_epi8(c);
  const __m128i* lanes = reinterpret_cast<const __m128i*>(text);
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    bits |= static_cast<std::uint64_t>(static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(lanes + i), lane))))
            << (16 * i);
  }
  return bits;
}

// data_fields of a line of at most 32 bytes, its '\n' included, of which 32
// bytes may be read: the same fields, found in masks of its bytes.
inline __attribute__((always_inline)) DataFields short_data_fields(const char* begin, std::size_t size) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + 16));
  const std::uint64_t stop = std::uint64_t{1} << size;
  const std::uint64_t in_line = stop - 1;
  auto bits = [&](char c) {
    const __m128i lane = _mm_set1_epi8(c);
    return (static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, lane)))) |
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, lane))))
                << 16) &
           in_line;
  };
  auto from = [](unsigned at) { return ~((std::uint64_t{1} << at) - 1); };
  const std::uint64_t tabs = bits('\t');
  // Most data lines read "\tcounter: value": one tab, one ':' and a blank
  // behind it, found at once rather than field by field.
  const std::uint64_t all_colons = bits(':');
  const std::uint64_t all_blanks = bits(' ');
  const unsigned colon = static_cast<unsigned>(__builtin_ctzll(all_colons | stop));
  if (tabs == 1 && colon >= 2 && (all_colons & (all_colons - 1)) == 0 && ((all_blanks >> (colon + 1)) & 1) != 0) {
    return {begin + 1, colon - 1, begin + colon + 2, size - colon - 2};
  }
  const unsigned field = static_cast<unsigned>(__builtin_ctzll((~tabs & in_line) | stop));
  const unsigned field_end = static_cast<unsigned>(__builtin_ctzll((tabs & from(field)) | stop));
  const std::uint64_t field_stop = std::uint64_t{1} << field_end;
  const std::uint64_t in_field = from(field) & (field_stop - 1);
  const std::uint64_t colons = all_colons & in_field;
  const std::uint64_t others = ~colons & in_field;
  const unsigned counter = static_cast<unsigned>(__builtin_ctzll(others | field_stop));
  const unsigned counter_end = static_cast<unsigned>(__builtin_ctzll((colons & from(counter)) | field_stop));
  unsigned value = static_cast<unsigned>(__builtin_ctzll((others & from(counter_end)) | field_stop));
  const unsigned value_end = static_cast<unsigned>(__builtin_ctzll((colons & from(value)) | field_stop));
  const std::uint64_t blanks = all_blanks & from(value) & ((std::uint64_t{1} << value_end) - 1);
  if (blanks != 0) value = static_cast<unsigned>(__builtin_ctzll(blanks)) + 1;
  return {begin + counter, counter_end - counter, begin + value, value_end - value};
}

// Whether a line starts with a given text of at most 15 bytes and its ':',
// in vector registers: the loop that runs it needs every other.
class HeadedPrefix {
 public:
  HeadedPrefix() = default;
  HeadedPrefix(const std::uint64_t (&pattern)[2], const std::uint64_t (&mask)[2])
      : pattern_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern))),
        mask_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask))) {}
  __attribute__((always_inline)) bool starts(const char* line) const {
    __m128i start = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line)), mask_);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(start, pattern_)) == 0xffff;
  }

 private:
  __m128i pattern_;
  __m128i mask_;
};

}  // namespace orvex::dump_sse2
