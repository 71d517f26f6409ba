#include "exec/typed_files.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string_view>

namespace orvex {

namespace {

// A stamp line is short; the last few kilobytes hold the last line.
constexpr long kTailBytes = 4096;

struct FileLook {
  bool exists = false;
  bool too_large = false;  // beyond what a stream offset reaches here
  long long size = 0;
  std::string head;  // the file's first bytes
  std::string tail;  // its last bytes
};

FileLook look_at(const std::string& path) {
  FileLook look;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return look;
  look.exists = true;
  if (size > static_cast<std::uintmax_t>(std::numeric_limits<long>::max())) {
    look.too_large = true;
    return look;
  }
  look.size = static_cast<long long>(size);
  std::FILE* file = std::fopen(path.c_str(), "rbN");
  if (file == nullptr) {
    look.exists = false;
    return look;
  }
  auto read_at = [&](long from, long count) {
    std::string text(static_cast<std::size_t>(count), '\0');
    std::fseek(file, from, SEEK_SET);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    return text;
  };
  const long piece = look.size < kTailBytes ? static_cast<long>(look.size) : kTailBytes;
  look.head = read_at(0, piece);
  look.tail = read_at(static_cast<long>(look.size) - piece, piece);
  std::fclose(file);
  return look;
}

// The last line of the text without its line end; empty when the text does
// not end in one (a cut line is no stamp).
std::string_view last_whole_line(std::string_view text) {
  if (text.empty() || text.back() != '\n') return {};
  text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::size_t start = text.rfind('\n');
  return start == std::string_view::npos ? text : text.substr(start + 1);
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// An open-ended sampler is ended in the middle of a row: its closing
// stamp then follows that row's piece on the same line.
bool closes_with(std::string_view last_line, std::string_view stamp) {
  return last_line.find(stamp) != std::string_view::npos;
}

}  // namespace

bool file_ends_in_line_end(const std::string& path) {
  FileLook look = look_at(path);
  return !look.tail.empty() && look.tail.back() == '\n';
}

std::optional<std::string> typed_file_fault(const std::string& path, FileEnd end) {
  if (end == FileEnd::unchecked) return std::nullopt;
  FileLook look = look_at(path);
  if (!look.exists) return std::string("is missing");
  if (look.too_large) return std::nullopt;
  if (look.size == 0) return std::string("is empty");
  if (look.tail.empty() || look.tail.back() != '\n') {
    return std::string("ends in the middle of a line");
  }
  const std::string_view last = last_whole_line(look.tail);
  switch (end) {
    case FileEnd::begin_stamp:
      // Opened and closed by the same stamp: a file of one stamp never
      // got past its opening.
      if (!starts_with(look.head, "Begin: ")) return std::string("has no opening stamp");
      if (!closes_with(last, "Begin: ") ||
          look.size == static_cast<long long>(look.head.find('\n') + 1)) {
        return std::string("has no closing stamp");
      }
      return std::nullopt;
    case FileEnd::end_stamp:
      if (!closes_with(last, "End: ")) return std::string("has no closing stamp");
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace orvex
