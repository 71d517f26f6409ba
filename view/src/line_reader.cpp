#include "line_reader.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvex_view {
namespace {
constexpr std::size_t kBlock = 4 << 20;

#if !defined(__SSE2__)
constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;

// Bit 7 of every byte of w that equals the byte in `pattern` (in all eight).
std::uint64_t bytes_equal(std::uint64_t w, std::uint64_t pattern) {
  std::uint64_t x = w ^ pattern;
  return ~(((x & kLow7) + kLow7) | x) & ~kLow7;
}

long long bits_set(std::uint64_t top_bits) {
  return static_cast<long long>(((top_bits >> 7) * 0x0101010101010101ULL) >> 56);
}
#endif

long long count_line_ends(const char* p, const char* end) {
  long long n = 0;
  for (; p < end; ++p) n += *p == '\n';
  return n;
}

// The first '=' in [p, end) that begins a line (p begins one), or end; the
// line ends before it are added to *line_ends. One pass finds the banner
// and counts the lines, sixteen bytes (or eight) at a time.
const char* find_banner(const char* p, const char* end, long long* line_ends) {
  long long n = 0;
  bool at_start = true;
#if defined(__SSE2__)
  const char* const first = p;
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i eq = _mm_set1_epi8('=');
  while (p + 16 <= end) {
    // Line ends summed per byte lane, folded before a lane can overflow.
    __m128i lanes = _mm_setzero_si128();
    const char* found = nullptr;
    int round = 0;
    // Thirty-two bytes at a time while neither half holds an '='.
    for (; round < 254 && p + 32 <= end; round += 2, p += 32) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, eq), _mm_cmpeq_epi8(b, eq))) != 0) break;
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(a, lf));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(b, lf));
    }
    for (; round < 255 && p + 16 <= end && !found; ++round, p += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      unsigned eq_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, eq)));
      // '=' is rare outside banners: look closer only where there is one.
      for (unsigned bits = eq_bits; bits != 0; bits &= bits - 1) {
        const char* at = p + __builtin_ctz(bits);
        if (at == first || at[-1] == '\n') {
          found = at;
          break;
        }
      }
      if (found) break;
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, lf));
    }
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    n += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    if (found) {
      for (; p < found; ++p) n += *p == '\n';
      *line_ends += n;
      return found;
    }
  }
  at_start = p == first || p[-1] == '\n';
#else
  constexpr std::uint64_t kLf = 0x0a0a0a0a0a0a0a0aULL;
  constexpr std::uint64_t kEq = 0x3d3d3d3d3d3d3d3dULL;
  std::uint64_t line_start = 0x80;  // bit 7 of the first byte
  for (; p + 8 <= end; p += 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    std::uint64_t lf = bytes_equal(w, kLf);
    std::uint64_t hit = bytes_equal(w, kEq) & ((lf << 8) | line_start);
    if (hit) {
      int byte = __builtin_ctzll(hit) / 8;
      n += byte == 0 ? 0 : bits_set(lf & ((1ULL << (8 * byte)) - 1));
      *line_ends += n;
      return p + byte;
    }
    n += bits_set(lf);
    line_start = lf >> 56;
  }
  at_start = line_start != 0;
#endif
  for (; p < end; ++p) {
    if (*p == '=' && at_start) break;
    at_start = *p == '\n';
    n += at_start;
  }
  *line_ends += n;
  return p;
}

// Start of the line that lies `lines` line ends before `end` (or `begin`).
const char* back_lines(const char* begin, const char* end, int lines) {
  const char* p = end;
  while (p > begin) {
    if (p[-1] == '\n' && --lines < 0) return p;
    --p;
  }
  return begin;
}

}  // namespace

LineReader::LineReader(std::FILE* file, std::size_t max_line)
    : file_(file), max_line_(max_line > 0 ? max_line : 1), buffer_(kBlock + max_line_ + 2) {}

bool LineReader::fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  std::size_t room = buffer_.size() - end_;
  std::size_t got = std::fread(buffer_.data() + end_, 1, room, file_);
  if (got < room) {
    eof_ = true;
    error_ = std::ferror(file_) != 0;
  }
  bytes_ += static_cast<long long>(got);
  end_ += got;
  return got > 0;
}

void LineReader::cut_here() {
  last_cut_ = true;
  ++lines_cut_;
  if (first_cut_line_ == 0) first_cut_line_ = lines_;
}

bool LineReader::drop_rest_of_line() {
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const void* nl = std::memchr(start, '\n', end_ - begin_);
    if (nl != nullptr) {
      begin_ = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data()) + 1;
      dropping_ = false;
      return true;
    }
    begin_ = end_;
    if (!fill()) {
      dropping_ = false;
      return false;
    }
  }
}

bool LineReader::next(std::string_view* line) {
  last_cut_ = false;
  if (dropping_ && !drop_rest_of_line()) return false;
  for (;;) {
    const char* start = buffer_.data() + begin_;
    std::size_t available = end_ - begin_;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', available));
    if (nl != nullptr || (eof_ && available > 0)) {
      std::size_t length = nl ? static_cast<std::size_t>(nl - start) : available;
      begin_ += length + (nl ? 1 : 0);
      if (length > 0 && start[length - 1] == '\r') --length;
      ++lines_;
      if (length > max_line_) {
        length = max_line_;
        cut_here();
      }
      *line = std::string_view(start, length);
      return true;
    }
    // The cap, its CR and more without a line end: the rest of this line
    // is passed over on the next call, once the caller is done with it.
    if (available > max_line_ + 1) {
      begin_ = end_;
      dropping_ = true;
      ++lines_;
      cut_here();
      *line = std::string_view(start, max_line_);
      return true;
    }
    if (!fill()) {
      if (end_ > begin_) continue;
      return false;
    }
  }
}

}  // namespace orvex_view

namespace orvex_view {

void LineReader::skip_to_banner() {
  if (dropping_ && !drop_rest_of_line()) return;
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const char* stop = buffer_.data() + end_;
    long long line_ends = 0;
    const char* banner = find_banner(start, stop, &line_ends);
    // The kept lines are counted again when they are read.
    const char* keep = back_lines(start, banner, kKeptLines);
    lines_ += line_ends - count_line_ends(keep, banner);
    begin_ = static_cast<std::size_t>(keep - buffer_.data());
    if (banner < stop || eof_ || !fill()) return;
  }
}

}  // namespace orvex_view
