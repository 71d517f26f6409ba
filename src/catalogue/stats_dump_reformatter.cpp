#include "catalogue/stats_dump_reformatter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "catalogue/dump_path.h"
#include "catalogue/stats_instances.h"
#include "core/error_log.h"
#include "core/output.h"
#include "core/section_banner.h"

namespace orvex {

namespace {

// Reads of 64 KB: large enough that a read costs nothing per line, small
// enough that the piece stays in the processor's cache. Writes of 256 KB:
// each write that ends inside a page of the file costs the system a part
// page, and the report's text turned into CR LF seldom ends on one, so
// fewer writes pay it less often (bench/RESULTS.md has the figures).
constexpr std::size_t kReadPiece = 1 << 16;
constexpr std::size_t kWritePiece = 1 << 18;
constexpr std::size_t kWordBytes = 64;
// Lines up to kFastLine bytes may take the fast paths, data lines if their
// head has at most kDataHead bytes. The fast paths read up to 64 bytes from
// a line's start: words less than kTail bytes from a piece's end take none.
constexpr std::size_t kFastLine = 1024;
constexpr std::size_t kDataHead = 128;
constexpr std::ptrdiff_t kTail = kWordBytes + 64;
// The most text the lines ending in one word add on the fast paths, with the
// slack of block copies: the text of the lines, a head and two bytes more a
// data line.
constexpr std::size_t kWordRoom = kFastLine + kWordBytes * (kDataHead + 2 + 1) + 64;

constexpr std::string_view kIdObject = "StatisticsID";

// Header texts are a few characters long: the searches and comparisons of
// their tokens take 8 bytes a step, inline, rather than a library call.

// The first c in [at, end), or end.
inline const char* find_byte(const char* at, const char* end, char c) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  for (; end - at >= 8; at += 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    std::uint64_t x = bytes ^ pattern;
    // The lowest flag marks the first c exactly.
    std::uint64_t found = (x - kOnes) & ~x & kHighs;
    if (found != 0) return at + __builtin_ctzll(found) / 8;
  }
#endif
  while (at < end && *at != c) ++at;
  return at;
}

inline bool same(std::string_view a, const std::string& b) {
  if (a.size() != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  std::size_t at = 0;
  for (; at + 8 <= a.size(); at += 8) {
    std::uint64_t u, v;
    std::memcpy(&u, x + at, sizeof u);
    std::memcpy(&v, y + at, sizeof v);
    if (u != v) return false;
  }
  for (; at < a.size(); ++at) {
    if (x[at] != y[at]) return false;
  }
  return true;
}

// The next ':'-token from *at, which moves behind it: leading ':' skipped,
// then up to the next ':' or the end (a final newline included); empty when
// none is left.
std::string_view next_token(const char** at, const char* end) {
  const char* start = *at;
  while (start < end && *start == ':') ++start;
  const char* stop = find_byte(start, end, ':');
  *at = stop;
  return std::string_view(start, static_cast<std::size_t>(stop - start));
}

// The helpers of the loop over the lines are always inlined: its build for
// newer processors (scan_wide) would otherwise call them built for any.

// Copies a line of size bytes: 64 bytes, or more in steps of 16 when it is
// longer, are read from in and written at out (room the callers keep). One
// fixed block for almost every line of a dump, where a loop would guess
// its end wrong at every other line.
inline __attribute__((always_inline)) char* copy_line(char* out, const char* in, std::size_t size) {
  std::memcpy(out, in, 64);
  if (__builtin_expect(size > 64, 0)) {
    for (std::size_t at = 64; at < size; at += 16) std::memcpy(out + at, in + at, 16);
  }
  return out + size;
}

// Copies size bytes in blocks: at least 32 bytes, and up to 15 more than
// size, are read from in and written at out. For the short fields of data
// lines.
inline __attribute__((always_inline)) char* copy_blocks(char* out, const char* in, std::size_t size) {
  std::memcpy(out, in, 32);
  for (std::size_t at = 32; at < size; at += 16) std::memcpy(out + at, in + at, 16);
  return out + size;
}

bool holds(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

std::string instance_label(const std::string& object) {
  if (object == "nfsv3") return "orvex_nfs";
  if (object == "volume") return "orvex_vol";
  return "orvex_" + object;
}

}  // namespace

std::string stats_section_head(const ControllerRecord& controller, const std::string& object,
                               long long elapsed) {
  return format("\nORVEX_EPOCH: %lld\n\n", controller.stats_stop_time) +
         section_banner("PERF " + controller.name + " POSTSTATS",
                        "stats stop -I " + instance_label(object)) +
         format("TIME: %s\n", controller.stats_stop_stamp.c_str()) +
         format("TIME_DELTA: %02lld:%02lld (%llds)\n", elapsed / 60, elapsed % 60, elapsed);
}

void print_stats_section_head(const CommandSink& sink, const ControllerRecord& controller,
                              const std::string& object, long long elapsed) {
  report(sink, stats_section_head(controller, object, elapsed));
}

StatsDumpReformatter::StatsDumpReformatter(const CommandSink& sink,
                                           const ControllerRecord& controller, long long elapsed,
                                           Loop loop)
    : controller_(controller),
      elapsed_(elapsed),
      wide_(loop == Loop::kFastest && processor_runs_wide_dump_loop()),
      // Where standard output stands, for writes of whole pages; 0 when it
      // cannot tell (a pipe, a console).
      start_offset_(std::max(0L, std::ftell(stdout))),
      data_head_(kWordBytes + PendingText::kShort, '\0'),
      out_(sink, kWritePiece + kWordRoom) {}

void StatsDumpReformatter::feed(char* data, std::size_t size) {
  char* rest = data;
  char* end = data + size;
  if (!carry_.empty()) {
    void* newline = std::memchr(data, '\n', size);
    if (newline == nullptr) {
      carry_.append(data, size);
      return;
    }
    rest = static_cast<char*>(newline) + 1;
    carry_.append(data, static_cast<std::size_t>(rest - data));
    line(carry_.data(), carry_.data() + carry_.size());
    carry_.clear();
  }
  char* open = scan(rest, end);
  if (open < end) carry_.assign(open, static_cast<std::size_t>(end - open));
  write_if_full();
}

void StatsDumpReformatter::finish() {
  if (!carry_.empty()) {
    line(carry_.data(), carry_.data() + carry_.size());
    carry_.clear();
  }
  out_.write();
}

// Most lines of a dump are counter lines of the object last headed, and
// most others data lines under the header before them: both are told apart
// by the marks and a prefix test and written without a call. Every other
// line, and any near the piece's end or long, takes line().
char* StatsDumpReformatter::scan(char* begin, char* end) {
#if ORVEX_DUMP_WIDE_LOOP
  if (wide_) return scan_wide(begin, end);
#endif
  return scan_words(begin, end);
}

#if ORVEX_DUMP_WIDE_LOOP
// The same loop in the three-operand forms and the bit instructions that
// almost every processor of the last ten years has (bench/RESULTS.md has
// what it gains).
__attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt"))) char* StatsDumpReformatter::scan_wide(char* begin,
                                                                                            char* end) {
  return scan_words(begin, end);
}
#endif

inline __attribute__((always_inline)) char* StatsDumpReformatter::scan_words(char* const begin,
                                                                             char* const end) {
  // Locals, not members: the bytes stored into the text may alias members,
  // which would then be read again at every line.
  char* out;
  char* out_full;
  auto load_out = [&]() __attribute__((always_inline)) {
    if (out_.size() >= kWritePiece) out_.write_pages(start_offset_);
    std::size_t pending = std::min(out_.size(), kWritePiece);
    out = out_.reserve(kWritePiece - pending + kWordRoom);
    out_full = out + (kWritePiece - pending);
  };
  // Near the end of the piece the fast paths would read behind it: there
  // every line takes line().
  char* const fast_end = end - begin > kTail ? end - kTail : begin;
  bool fast = true;
  // Whether a line starts with the headed object and its ':'.
  dump_path::HeadedPrefix headed;
  std::size_t headed_size;  // no line is longer when counter lines are not fast
  const char* data_head;    // null when data lines are not fast
  std::size_t data_head_size;
  auto load_state = [&]() __attribute__((always_inline)) {
    headed_size = fast && object_is_headed_ && headed_fits_ ? headed_.size() : SIZE_MAX;
    headed = dump_path::HeadedPrefix(headed_pattern_, headed_mask_);
    data_head = fast && object_is_headed_ && data_head_valid_ && data_head_size_ <= kDataHead
                    ? data_head_.data()
                    : nullptr;
    data_head_size = data_head_size_;
  };
  load_out();
  load_state();

  char* line_begin = begin;
  std::uint64_t open_tab = 0;  // 1: a tab lies in the line begun before this word
  for (char* word = begin; word < end; word += kWordBytes) {
    if (word >= fast_end && fast) {
      fast = false;
      load_state();
    }
    if (out >= out_full) {
      out_.commit(out);
      load_out();
    }
    std::size_t left = static_cast<std::size_t>(end - word);
    LineMarks marks = left >= kWordBytes ? dump_path::mark_word(word) : mark_bytes(word, left);
    // A tab in the open line counts as one at the first byte of this word,
    // which belongs to that line.
    std::uint64_t tabs = marks.tabs | open_tab;
    // Words without a tab, most of them, skip the tab tests of their lines.
    auto read_lines = [&](auto with_tabs) __attribute__((always_inline)) {
      for (std::uint64_t newlines = marks.newlines; newlines != 0; newlines &= newlines - 1) {
        std::uint64_t at_end = newlines & (~newlines + 1);
        bool tab = false;
        if constexpr (decltype(with_tabs)::value) {
          std::uint64_t up_to_end = at_end | (at_end - 1);
          tab = (tabs & up_to_end) != 0;
          tabs &= ~up_to_end;
        }
        char* b = line_begin;
        char* e = word + __builtin_ctzll(newlines) + 1;
        line_begin = e;

        std::size_t size = static_cast<std::size_t>(e - b);
        char* text_end = size >= 2 && e[-2] == '\r' ? e - 2 : e - 1;
        std::size_t text_size = static_cast<std::size_t>(text_end - b);
        if (size <= kFastLine) {
          if (!tab) {
            if (text_size > 0 && text_end[-1] == ':') {
              if (text_size >= kWordBytes || end - b < static_cast<std::ptrdiff_t>(kWordBytes) ||
                  !short_header(b, text_size, dump_path::byte_bits(b, ':'), dump_path::byte_bits(b, '\r'))) {
                *text_end = '\n';
                header_line(b, text_end + 1);
              }
              // Now, not at the next data line: it saves that line a detour.
              if (!data_head_valid_) make_data_head();
              load_state();
              continue;
            }
            if (text_size > headed_size) {
              if (headed.starts(b)) {
                out = copy_line(out, b, text_size);
                *out++ = '\n';
                continue;
              }
            }
          } else if (data_head != nullptr) {
            // The line end is read as one '\n' but left as it is in the piece:
            // a store there would stall the wide loads that follow it.
            DataFields fields = text_size < 32 ? dump_path::short_data_fields(b, text_size + 1)
                                               : data_fields(b, text_size + 1);
            out = copy_blocks(out, data_head, data_head_size);
            out = copy_blocks(out, fields.counter, fields.counter_size);
            if (fields.counter_size > 0 && fields.counter + fields.counter_size == text_end + 1) out[-1] = '\n';
            *out++ = ':';
            out = copy_blocks(out, fields.value, fields.value_size);
            if (fields.value_size > 0 && fields.value + fields.value_size == text_end + 1) out[-1] = '\n';
            tokens_ = 0;
            continue;
          }
        }
        out_.commit(out);
        line(b, e);
        load_out();
        load_state();
      }
    };
    if (tabs == 0) {
      read_lines(std::false_type{});
    } else {
      read_lines(std::true_type{});
    }
    open_tab = tabs != 0 ? 1 : 0;
  }
  out_.commit(out);
  return line_begin;
}

void StatsDumpReformatter::line(char* begin, char* end) {
  // CR LF reads as LF, as the controller's text lines are meant.
  if (end - begin >= 2 && end[-1] == '\n' && end[-2] == '\r') {
    end[-2] = '\n';
    --end;
  }
  std::string_view text(begin, static_cast<std::size_t>(end - begin));
  if (holds(text, '\t')) {
    data_line(begin, end);
  } else if (text.size() >= 2 && end[-1] == '\n' && end[-2] == ':') {
    header_line(begin, end);
  } else {
    other_line(begin, end);
  }
}

void StatsDumpReformatter::data_line(const char* begin, const char* end) {
  DataFields fields = data_fields(begin, static_cast<std::size_t>(end - begin));
  if (!object_is_headed_) head_object();
  if (!data_head_valid_) make_data_head();
  out_.append(data_head_.data(), data_head_size_);
  out_.append(fields.counter, fields.counter_size);
  out_.push(':');
  out_.append(fields.value, fields.value_size);
  tokens_ = 0;
  write_if_full();
}

void StatsDumpReformatter::header_line(const char* begin, const char* end) {
  // Compared before assigned: consecutive headers mostly repeat the object
  // and the label, and a comparison costs less than a copy.
  const char* at = begin;
  std::string_view object = next_token(&at, end);
  if (!same(object, object_)) object_ = object;
  object_is_headed_ = same(object, headed_);
  std::string_view instance = next_token(&at, end);
  if (!same(instance, instance_)) instance_ = instance;
  data_head_valid_ = false;
  for (std::string_view token = next_token(&at, end); !token.empty(); token = next_token(&at, end)) {
    // The line's one '\n' is its last byte.
    const char* token_end = token.data() + token.size();
    bool line_end = token_end == end || find_byte(token.data(), token_end, '\r') != token_end;
    if (!line_end) add_label(token);
    ++tokens_;
  }
}

// A header's label after its object and instance: the first starts the
// prefix, the others join it after a ':'.
void StatsDumpReformatter::add_label(std::string_view token) {
  if (tokens_ == 0) {
    if (!same(token, prefix_)) prefix_ = token;
  } else {
    prefix_ += ':';
    prefix_ += token;
  }
}

// header_line for the common header of less than 64 bytes: an object, an
// instance, labels and no '\r', its tokens read from the marks of its ':'.
bool StatsDumpReformatter::short_header(const char* text, std::size_t size, std::uint64_t colons,
                                        std::uint64_t crs) {
  const std::uint64_t in_text = (std::uint64_t{1} << size) - 1;
  if ((crs & in_text) != 0) return false;
  const std::uint64_t others = ~colons & in_text;
  std::uint64_t starts = others & ~(others << 1);
  std::uint64_t ends = others & ~(others >> 1);  // the last byte of each token
  if ((starts & (starts - 1)) == 0) return false;  // fewer than two tokens
  // Most headers follow a data line and hold an object, an instance and one
  // label, each behind one ':': their own text, the last ':' read as '.',
  // is the head of the data lines below.
  std::uint64_t from_third = starts & (starts - 1);
  from_third &= from_third - 1;
  const bool one_label = from_third != 0 && (from_third & (from_third - 1)) == 0;
  const bool own_head = tokens_ == 0 && one_label && (starts & 1) != 0 &&
                        (colons & in_text) == ((ends << 1) & in_text);
  auto next = [&] {
    unsigned first = static_cast<unsigned>(__builtin_ctzll(starts));
    unsigned last = static_cast<unsigned>(__builtin_ctzll(ends));
    starts &= starts - 1;
    ends &= ends - 1;
    return std::string_view(text + first, last - first + 1);
  };
  std::string_view object = next();
  if (!same(object, object_)) object_ = object;
  object_is_headed_ = same(object, headed_);
  std::string_view instance = next();
  if (!same(instance, instance_)) instance_ = instance;
  data_head_valid_ = false;
  while (starts != 0) {
    add_label(next());
    ++tokens_;
  }
  ++tokens_;  // the line end's own token
  if (own_head) {
    std::memcpy(&data_head_[0], text, kWordBytes);
    data_head_[size - 1] = '.';
    data_head_size_ = size;
    data_head_valid_ = true;
  }
  return true;
}

void StatsDumpReformatter::other_line(const char* begin, const char* end) {
  const char* at = begin;
  std::string_view object = next_token(&at, end);
  object_ = object;
  data_head_valid_ = false;
  object_is_headed_ = object == headed_;
  if (object_is_headed_) {
    copy(begin, end);
    return;
  }
  if (object == kIdObject || object.find(kBannerEdge) != std::string_view::npos) return;
  head_object();
  copy(begin, end);
}

void StatsDumpReformatter::copy(const char* begin, const char* end) {
  out_.append(begin, static_cast<std::size_t>(end - begin));
  write_if_full();
}

void StatsDumpReformatter::head_object() {
  headed_ = object_;
  object_is_headed_ = true;
  headed_fits_ = !headed_.empty() && headed_.size() + 1 <= sizeof headed_pattern_;
  if (headed_fits_) {
    unsigned char pattern[sizeof headed_pattern_] = {};
    unsigned char mask[sizeof headed_mask_] = {};
    std::memcpy(pattern, headed_.data(), headed_.size());
    pattern[headed_.size()] = ':';
    std::memset(mask, 0xff, headed_.size() + 1);
    std::memcpy(headed_pattern_, pattern, sizeof pattern);
    std::memcpy(headed_mask_, mask, sizeof mask);
  }
  out_.append(stats_section_head(controller_, headed_, elapsed_));
}

void StatsDumpReformatter::make_data_head() {
  data_head_size_ = object_.size() + instance_.size() + prefix_.size() + 3;
  // Padded so that it can be copied in blocks; never shrunk, so that it is
  // seldom filled.
  if (data_head_.size() < data_head_size_ + PendingText::kShort) {
    data_head_.resize(data_head_size_ + PendingText::kShort);
  }
  char* at = &data_head_[0];
  for (const std::string* part : {&object_, &instance_, &prefix_}) {
    std::memcpy(at, part->data(), part->size());
    at += part->size();
    *at++ = part == &prefix_ ? '.' : ':';
  }
  data_head_valid_ = true;
}

void StatsDumpReformatter::write_if_full() {
  if (out_.size() >= kWritePiece) out_.write_pages(start_offset_);
}

MaybeEnd reformat_stats_dump(const CommandSink& sink, const ControllerRecord& controller) {
  long long elapsed = controller.stats_stop_time - controller.stats_start_time;
  const std::string path = stats_dump_path(controller);
  // "N": children started meanwhile must not inherit the dump.
  std::FILE* in = std::fopen(path.c_str(), "rbN");
  if (in == nullptr) {
    std::string message = "FATAL: Unable to open " + path + " for reading!";
    log_error(sink, message);
    trace(sink, message);
    return RunEnd::failed_keeping_temp();
  }
  StatsDumpReformatter reformatter(sink, controller, elapsed);
  std::vector<char> piece(kReadPiece);
  std::size_t got;
  while ((got = std::fread(piece.data(), 1, piece.size(), in)) > 0) reformatter.feed(piece.data(), got);
  std::fclose(in);
  reformatter.finish();
  return std::nullopt;
}

}  // namespace orvex
