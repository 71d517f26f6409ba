// Reads a report line by line in large blocks, so that a report of any size
// streams through a fixed buffer. Lines end in LF or CR LF; a line longer
// than the limit is handed out in pieces.
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

namespace orvex_view {

class LineReader {
 public:
  explicit LineReader(std::FILE* file);

  // The next line without its line end; false at the end of the input.
  bool next(std::string_view* line);

  // Passes over lines that nobody reads, up to the next line that begins
  // with '=' (a banner) or the end, but keeps the last few lines before it:
  // the closing EXE-TIME and epoch lines of a long output. The lines passed
  // over are counted, not split.
  void skip_to_banner();

  long long bytes_read() const { return bytes_; }
  long long lines_read() const { return lines_; }
  bool read_error() const { return error_; }

  static constexpr std::size_t kMaxLine = 1 << 20;
  static constexpr int kKeptLines = 6;

 private:
  bool fill();

  std::FILE* file_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // first unread byte
  std::size_t end_ = 0;    // one past the last byte read
  bool eof_ = false;
  bool error_ = false;
  long long bytes_ = 0;
  long long lines_ = 0;
};

}  // namespace orvex_view
