#include "platform/win32/crlf_text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvex {

namespace {

// Turns [in, end) into out, which has room for twice its bytes and 16 more;
// returns where the text ends in out.
char* turn_line_ends(const char* in, const char* end, char* out) {
#if defined(__SSE2__)
  // A step stores its 16 bytes, then at each line end a CR and the 16 bytes
  // from that LF on one byte further, so that no load waits on where a line
  // ends. A step thus reads up to 15 bytes past its own 16 and writes up to
  // 15 past its own text, which the next step overwrites.
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - in >= 32) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    for (; found != 0; found &= found - 1) {
      unsigned at = static_cast<unsigned>(__builtin_ctz(found));
      out[at] = '\r';
      ++out;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
    }
    in += 16;
    out += 16;
  }
#endif
  for (; in < end; ++in) {
    if (*in == '\n') *out++ = '\r';
    *out++ = *in;
  }
  return out;
}

}  // namespace

std::string_view CrlfText::turn(std::string_view text) {
  // Room for a line end every eighth byte, far more than a report's lines
  // have; a text with more grows as it needs.
  if (room_ < text.size() + text.size() / 8 + 64) make_room(text.size() + text.size() / 8 + 64, 0);
  std::size_t used = 0;
  const char* in = text.data();
  const char* const end = in + text.size();
  while (in < end) {
    std::size_t fits = room_ - used < 16 ? 0 : (room_ - used - 16) / 2;
    if (fits == 0) {
      make_room(2 * room_, used);
      continue;
    }
    const char* step_end = static_cast<std::size_t>(end - in) < fits ? end : in + fits;
    used = static_cast<std::size_t>(turn_line_ends(in, step_end, bytes_.get() + used) - bytes_.get());
    in = step_end;
  }
  return std::string_view(bytes_.get(), used);
}

void CrlfText::keep_at_most(std::size_t bytes) {
  if (room_ <= bytes) return;
  bytes_.reset();
  room_ = 0;
}

void CrlfText::make_room(std::size_t room, std::size_t used) {
  std::unique_ptr<char[]> larger(new char[room]);
  if (used > 0) std::memcpy(larger.get(), bytes_.get(), used);
  bytes_ = std::move(larger);
  room_ = room;
}

}  // namespace orvex
