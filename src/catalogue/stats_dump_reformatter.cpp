#include "catalogue/stats_dump_reformatter.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "catalogue/stats_instances.h"
#include "core/error_log.h"
#include "core/output.h"

namespace orvex {

namespace {

// Pieces of 64 KB: large enough that a write costs nothing per line, small
// enough that the piece, its marks and the text made of it stay in the
// processor's cache (1 MB pieces ran a fifth slower).
constexpr std::size_t kReadPiece = 1 << 16;
constexpr std::size_t kWritePiece = 1 << 16;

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
    : controller_(controller), elapsed_(elapsed), out_(kWritePiece + 4096) {}

void StatsDumpReformatter::feed(char* data, std::size_t size) {
  std::size_t at = 0;
  if (!carry_.empty()) {
    void* newline = std::memchr(data, '\n', size);
    if (newline == nullptr) {
      carry_.append(data, size);
      return;
    }
    at = static_cast<std::size_t>(static_cast<char*>(newline) - data) + 1;
    carry_.append(data, at);
    readable_end_ = nullptr;
    line(carry_.data(), carry_.data() + carry_.size(), false);
    carry_.clear();
  }
  char* rest = data + at;
  readable_end_ = data + size;
  std::size_t rest_size = size - at;
  marks_.mark(rest, rest_size);
  std::size_t begin = 0;
  for (std::size_t word = 0; word < marks_.words(); ++word) {
    for (std::uint64_t ends = marks_.newlines(word); ends != 0; ends &= ends - 1) {
      std::size_t end = word * 64 + static_cast<std::size_t>(__builtin_ctzll(ends)) + 1;
      piece_line(rest, begin, end);
      begin = end;
    }
  }
  if (begin < rest_size) carry_.assign(rest + begin, rest_size - begin);
  // The piece's buffer is the caller's again once we return.
  end_copy();
  write_if_full();
}

void StatsDumpReformatter::finish() {
  if (!carry_.empty()) {
    readable_end_ = nullptr;
    line(carry_.data(), carry_.data() + carry_.size(), false);
    carry_.clear();
  }
  end_copy();
  out_.write();
}

// Most lines of a dump are counter lines of the object last headed, and
// most others data lines: both are told apart here by the marks and a prefix
// test, without a search per line; counter lines are copied in runs.
void StatsDumpReformatter::piece_line(char* piece, std::size_t begin, std::size_t end) {
  char* b = piece + begin;
  char* e = piece + end;
  bool crlf = end - begin >= 2 && e[-2] == '\r';
  if (marks_.tab_between(begin, end)) {
    if (crlf) {
      e[-2] = '\n';
      --e;
    }
    end_copy();
    data_line(b, e);
    return;
  }
  const char* text_end = crlf ? e - 2 : e - 1;
  if (text_end > b && text_end[-1] != ':' && starts_with_headed(b, text_end)) {
    if (!object_is_headed_) {
      object_ = headed_;
      object_is_headed_ = true;
      data_head_valid_ = false;
    }
    if (crlf) {
      e[-2] = '\n';
      end_copy();
      emit(b, end - begin - 1);
    } else {
      copy(b, e, true);
    }
    return;
  }
  line(b, e, true);
}

// Whether the first ':'-token of the text is the last headed object.
bool StatsDumpReformatter::starts_with_headed(const char* text, const char* text_end) const {
  std::size_t size = headed_.size();
  if (size == 0 || static_cast<std::size_t>(text_end - text) <= size || text[size] != ':') return false;
  const char* headed = headed_.data();
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] != headed[i]) return false;
  }
  return true;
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

// Byte loops rather than searches: the fields of a data line are a few
// characters long.
void StatsDumpReformatter::data_line(const char* begin, const char* end) {
  const char* field = begin;
  while (field < end && *field == '\t') ++field;
  const char* field_end = field;
  while (field_end < end && *field_end != '\t') ++field_end;
  const char* at = field;
  while (at < field_end && *at == ':') ++at;
  const char* counter = at;
  while (at < field_end && *at != ':') ++at;
  const char* counter_end = at;
  while (at < field_end && *at == ':') ++at;
  const char* value = at;
  while (at < field_end && *at != ':') ++at;
  const char* value_end = at;
  for (const char* c = value; c < value_end; ++c) {
    if (*c == ' ') {
      value = c + 1;
      break;
    }
  }

  end_copy();
  if (!object_is_headed_) {
    headed_ = object_;
    object_is_headed_ = true;
    head(headed_);
  }
  if (!data_head_valid_) {
    // Padded so that a short head can be copied by append_short.
    data_head_.clear();
    data_head_ += object_;
    data_head_ += ':';
    data_head_ += instance_;
    data_head_ += ':';
    data_head_ += prefix_;
    data_head_ += '.';
    data_head_size_ = data_head_.size();
    data_head_.append(PendingText::kShort, '\0');
    data_head_valid_ = true;
  }
  if (data_head_size_ <= PendingText::kShort) {
    out_.append_short(data_head_.data(), data_head_size_);
  } else {
    out_.append(data_head_.data(), data_head_size_);
  }
  emit(counter, static_cast<std::size_t>(counter_end - counter));
  out_.push(':');
  emit(value, static_cast<std::size_t>(value_end - value));
  tokens_ = 0;
  write_if_full();
}

void StatsDumpReformatter::header_line(const char* begin, const char* end) {
  const char* at = begin;
  object_ = next_token(&at, end);
  object_is_headed_ = object_ == headed_;
  instance_ = next_token(&at, end);
  data_head_valid_ = false;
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
  object_ = object;
  data_head_valid_ = false;
  object_is_headed_ = object == headed_;
  if (object_is_headed_) {
    copy(begin, end, in_piece);
    return;
  }
  if (object == kIdObject || object.find(kBannerMark) != std::string_view::npos) return;
  end_copy();
  headed_ = object_;
  object_is_headed_ = true;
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

void StatsDumpReformatter::head(const std::string& object) {
  out_.append(stats_section_head(controller_, object, elapsed_));
}

void StatsDumpReformatter::write_if_full() {
  if (out_.size() >= kWritePiece) out_.write();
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
