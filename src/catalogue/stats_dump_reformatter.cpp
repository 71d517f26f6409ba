#include "catalogue/stats_dump_reformatter.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "catalogue/stats_instances.h"
#include "core/error_log.h"
#include "core/output.h"

namespace orvex {

namespace {

// Pieces big enough that a 100 MB dump costs a few hundred reads and writes.
constexpr std::size_t kReadPiece = 1 << 20;
constexpr std::size_t kWritePiece = 1 << 20;

constexpr std::string_view kIdObject = "StatisticsID";
constexpr std::string_view kBannerMark = "=-=-=-=-=-=";

// The next ':'-token from *at, which moves behind it: leading ':' skipped,
// then up to the next ':' or the end (a final newline included); empty when
// none is left.
std::string_view next_token(const char** at, const char* end) {
  const char* start = *at;
  while (start < end && *start == ':') ++start;
  std::string_view rest(start, static_cast<std::size_t>(end - start));
  std::string_view token = rest.substr(0, rest.find(':'));
  *at = start + token.size();
  return token;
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
  return format("\nORVEX_EPOCH: %lld\n", controller.stats_stop_time) +
         format("\n=-=-=-=-=-= PERF %s POSTSTATS =-=-=-=-=-= stats stop -I %s\n",
                controller.name.c_str(), instance_label(object).c_str()) +
         format("TIME: %s\n", controller.stats_stop_stamp.c_str()) +
         format("TIME_DELTA: %02lld:%02lld (%llds)\n", elapsed / 60, elapsed % 60, elapsed);
}

void print_stats_section_head(const ControllerRecord& controller, const std::string& object,
                              long long elapsed) {
  report(stats_section_head(controller, object, elapsed));
}

StatsDumpReformatter::StatsDumpReformatter(const ControllerRecord& controller, long long elapsed)
    : controller_(controller), elapsed_(elapsed) {
  out_.reserve(kWritePiece + 4096);
}

void StatsDumpReformatter::feed(char* data, std::size_t size) {
  char* at = data;
  char* end = data + size;
  if (!carry_.empty()) {
    void* newline = std::memchr(at, '\n', size);
    if (newline == nullptr) {
      carry_.append(at, size);
      return;
    }
    char* after = static_cast<char*>(newline) + 1;
    carry_.append(at, static_cast<std::size_t>(after - at));
    line(carry_.data(), carry_.data() + carry_.size(), false);
    carry_.clear();
    at = after;
  }
  copy_begin_ = copy_end_ = nullptr;
  while (at < end) {
    void* newline = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (newline == nullptr) {
      carry_.assign(at, static_cast<std::size_t>(end - at));
      break;
    }
    char* after = static_cast<char*>(newline) + 1;
    line(at, after, true);
    at = after;
  }
  // The piece's buffer is the caller's again once we return.
  end_copy();
  write_if_full();
}

void StatsDumpReformatter::finish() {
  if (!carry_.empty()) {
    line(carry_.data(), carry_.data() + carry_.size(), false);
    carry_.clear();
  }
  end_copy();
  report(out_);
  out_.clear();
}

void StatsDumpReformatter::line(char* begin, char* end, bool in_piece) {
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
    other_line(begin, end, in_piece);
  }
}

void StatsDumpReformatter::data_line(const char* begin, const char* end) {
  std::string_view line(begin, static_cast<std::size_t>(end - begin));
  std::size_t first = line.find_first_not_of('\t');
  std::string_view field = first == std::string_view::npos ? std::string_view() : line.substr(first);
  field = field.substr(0, field.find('\t'));
  const char* at = field.data();
  const char* field_end = field.data() + field.size();
  std::string_view counter = next_token(&at, field_end);
  std::string_view value = next_token(&at, field_end);
  std::size_t blank = value.find(' ');
  if (blank != std::string_view::npos) value.remove_prefix(blank + 1);

  end_copy();
  if (object_ != headed_) {
    headed_ = object_;
    head(headed_);
  }
  out_ += object_;
  out_ += ':';
  out_ += instance_;
  out_ += ':';
  out_ += prefix_;
  out_ += '.';
  out_ += counter;
  out_ += ':';
  out_ += value;
  tokens_ = 0;
  write_if_full();
}

void StatsDumpReformatter::header_line(const char* begin, const char* end) {
  const char* at = begin;
  object_ = next_token(&at, end);
  instance_ = next_token(&at, end);
  for (std::string_view token = next_token(&at, end); !token.empty(); token = next_token(&at, end)) {
    if (!holds(token, '\n') && !holds(token, '\r')) {
      if (tokens_ == 0) {
        prefix_ = token;
      } else {
        prefix_ += ':';
        prefix_ += token;
      }
    }
    ++tokens_;
  }
}

void StatsDumpReformatter::other_line(const char* begin, const char* end, bool in_piece) {
  const char* at = begin;
  std::string_view object = next_token(&at, end);
  if (object == headed_) {
    if (object_ != headed_) object_ = headed_;
    copy(begin, end, in_piece);
    return;
  }
  object_ = object;
  if (object == kIdObject || object.find(kBannerMark) != std::string_view::npos) return;
  end_copy();
  headed_ = object_;
  head(headed_);
  copy(begin, end, in_piece);
}

void StatsDumpReformatter::copy(const char* begin, const char* end, bool in_piece) {
  if (in_piece && begin == copy_end_) {
    copy_end_ = end;
    return;
  }
  end_copy();
  if (in_piece) {
    copy_begin_ = begin;
    copy_end_ = end;
    return;
  }
  out_.append(begin, static_cast<std::size_t>(end - begin));
  write_if_full();
}

void StatsDumpReformatter::end_copy() {
  if (copy_begin_ != copy_end_) out_.append(copy_begin_, static_cast<std::size_t>(copy_end_ - copy_begin_));
  copy_begin_ = copy_end_ = nullptr;
}

void StatsDumpReformatter::head(const std::string& object) {
  out_ += stats_section_head(controller_, object, elapsed_);
}

void StatsDumpReformatter::write_if_full() {
  if (out_.size() < kWritePiece) return;
  report(out_);
  out_.clear();
}

MaybeEnd reformat_stats_dump(const ControllerRecord& controller) {
  long long elapsed = controller.stats_stop_time - controller.stats_start_time;
  const std::string path = stats_dump_path(controller);
  // "N": children started meanwhile must not inherit the dump.
  std::FILE* in = std::fopen(path.c_str(), "rbN");
  if (in == nullptr) {
    std::string message = "FATAL: Unable to open " + path + " for reading!";
    log_error(message);
    trace(message);
    return RunEnd{1, false};
  }
  StatsDumpReformatter reformatter(controller, elapsed);
  std::vector<char> piece(kReadPiece);
  std::size_t got;
  while ((got = std::fread(piece.data(), 1, piece.size(), in)) > 0) reformatter.feed(piece.data(), got);
  std::fclose(in);
  reformatter.finish();
  return std::nullopt;
}

}  // namespace orvex
