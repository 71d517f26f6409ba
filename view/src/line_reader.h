// Reads a report line by line in large blocks, so that a report of any size
// streams through a fixed buffer. Lines end in LF or CR LF; a line longer
// than the cap is cut: its first max_line bytes are handed out and the rest
// of it is passed over, so that one huge line costs no more than any other.
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

namespace orvex_view {

class LineReader {
 public:
  // max_line: kMaxLine, or a smaller cap for tests.
  explicit LineReader(std::FILE* file, std::size_t max_line = kMaxLine);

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
  std::size_t max_line() const { return max_line_; }
  // Lines cut to max_line bytes, and the number of the first (from 1).
  long long lines_cut() const { return lines_cut_; }
  long long first_cut_line() const { return first_cut_line_; }
  // Whether the line next() gave last was cut.
  bool last_cut() const { return last_cut_; }

  static constexpr std::size_t kMaxLine = 1 << 20;
  static constexpr int kKeptLines = 6;

 private:
  bool fill();
  void cut_here();
  // Passes over what is left of a line that was cut; false at the end.
  bool drop_rest_of_line();

  std::FILE* file_;
  std::size_t max_line_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // first unread byte
  std::size_t end_ = 0;    // one past the last byte read
  bool eof_ = false;
  bool error_ = false;
  long long bytes_ = 0;
  long long lines_ = 0;
  bool dropping_ = false;  // the rest of a cut line is still to pass over
  bool last_cut_ = false;
  long long lines_cut_ = 0;
  long long first_cut_line_ = 0;
};

}  // namespace orvex_view
