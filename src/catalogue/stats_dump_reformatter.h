// The main stats instance's counter dump, copied into the report as one
// section per object, each under a head shaped like the banner of a
// selective-mode stop, so that both stats modes read alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "catalogue/line_marks.h"
#include "catalogue/pending_text.h"
#include "core/run_end.h"
#include "orvex/controller.h"

namespace orvex {

// The head of one object's section: the epoch of the stop, a banner naming
// the object's instance label (orvex_nfs for nfsv3, orvex_vol for volume,
// else orvex_<object>), the stop's TIME line and a TIME_DELTA of the given
// seconds padded to two-digit minutes and seconds.
std::string stats_section_head(const ControllerRecord& controller, const std::string& object,
                               long long elapsed);
// Prints stats_section_head on standard output.
void print_stats_section_head(const ControllerRecord& controller, const std::string& object,
                              long long elapsed);

// Reformats a dump fed in pieces cut anywhere; lines may be of any length
// and end in LF or CR LF (read as LF). The text goes to standard output in
// large pieces, so memory stays flat in the dump's size.
//   a line with a tab      "object:instance:prefix.counter:value" of its
//                          first field, under the section head of a new object
//   a line ending in ":"   a header: sets object, instance and label prefix
//   any other line         copied, under a new object's head; the id line and
//                          banner lines that open a new object are dropped
class StatsDumpReformatter {
 public:
  // Heads name the controller's stop; elapsed: seconds the instance ran.
  StatsDumpReformatter(const ControllerRecord& controller, long long elapsed);
  StatsDumpReformatter(const StatsDumpReformatter&) = delete;
  StatsDumpReformatter& operator=(const StatsDumpReformatter&) = delete;

  // The next piece of the dump; the reformatter may change the bytes.
  void feed(char* data, std::size_t size);
  // The last line, even without a line end, and everything still held.
  void finish();

 private:
  // The line [begin, end) of the piece being fed, marked in marks_.
  void piece_line(char* piece, std::size_t begin, std::size_t end);
  bool starts_with_headed(const char* text, const char* text_end) const;
  // in_piece: the line lies in the piece being fed, not in carry_.
  void line(char* begin, char* end, bool in_piece);
  void data_line(const char* begin, const char* end);
  void header_line(const char* begin, const char* end);
  void other_line(const char* begin, const char* end, bool in_piece);
  void copy(const char* begin, const char* end, bool in_piece);
  // Inlined: both run once or twice a line.
  __attribute__((always_inline)) void end_copy() {
    if (copy_begin_ != copy_end_) out_.append(copy_begin_, static_cast<std::size_t>(copy_end_ - copy_begin_));
    copy_begin_ = copy_end_ = nullptr;
  }
  // Appends text of the line being read.
  __attribute__((always_inline)) void emit(const char* text, std::size_t size) {
    if (size <= PendingText::kShort && readable_end_ != nullptr &&
        readable_end_ - text >= static_cast<std::ptrdiff_t>(PendingText::kShort)) {
      out_.append_short(text, size);
    } else {
      out_.append(text, size);
    }
  }
  void head(const std::string& object);
  void write_if_full();

  const ControllerRecord& controller_;
  long long elapsed_;
  std::string object_;    // current object
  std::string instance_;  // current instance
  std::string prefix_;    // label prefix of the headers so far
  int tokens_ = 0;        // header tokens since the last data line
  std::string headed_;    // last object a head was printed for
  bool object_is_headed_ = true;  // object_ == headed_
  std::string data_head_;         // "object:instance:prefix." of data lines, padded
  std::size_t data_head_size_ = 0;
  bool data_head_valid_ = false;
  std::string carry_;     // a line begun in an earlier piece
  LineMarks marks_;       // of the piece being fed
  PendingText out_;       // text not yet written
  const char* readable_end_ = nullptr;  // end of the piece being read; null in carry_
  const char* copy_begin_ = nullptr;  // unchanged lines of the piece, not yet in out_
  const char* copy_end_ = nullptr;
};

// Copies the controller's stats.out into the report reformatted. The end of
// the run (status 1, after a FATAL line in the error log) when the dump
// cannot be opened.
MaybeEnd reformat_stats_dump(const ControllerRecord& controller);

}  // namespace orvex
