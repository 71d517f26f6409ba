// The main stats instance's counter dump, copied into the report as one
// section per object, each under a head shaped like the banner of a
// selective-mode stop, so that both stats modes read alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/pending_text.h"
#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"

namespace orvex {

// The head of one object's section: the epoch of the stop, a banner naming
// the object's instance label (orvex_nfs for nfsv3, orvex_vol for volume,
// else orvex_<object>), the stop's TIME line and a TIME_DELTA of the given
// seconds padded to two-digit minutes and seconds.
std::string stats_section_head(const ControllerRecord& controller, const std::string& object,
                               long long elapsed);
// Prints stats_section_head on standard output.
void print_stats_section_head(const CommandSink& sink, const ControllerRecord& controller,
                              const std::string& object, long long elapsed);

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
  // Which build of the loop over the lines runs: the fastest this processor
  // can run, or the one for any processor (the tests run both).
  enum class Loop { kFastest, kAnyProcessor };

  // Heads name the controller's stop; elapsed: seconds the instance ran.
  StatsDumpReformatter(const CommandSink& sink, const ControllerRecord& controller,
                       long long elapsed, Loop loop = Loop::kFastest);
  StatsDumpReformatter(const StatsDumpReformatter&) = delete;
  StatsDumpReformatter& operator=(const StatsDumpReformatter&) = delete;

  // The next piece of the dump; the reformatter may change the bytes.
  void feed(char* data, std::size_t size);
  // The last line, even without a line end, and everything still held.
  void finish();

 private:
  // Reads the whole lines of [begin, end), the common ones on fast paths and
  // the rest through line(); returns where the unfinished last line begins.
  char* scan(char* begin, char* end);
  // scan's loop: built once for any processor, and once as scan_wide for
  // those with the newer instructions, which scan picks when it may.
  char* scan_words(char* begin, char* end);
  char* scan_wide(char* begin, char* end);
  void line(char* begin, char* end);
  void data_line(const char* begin, const char* end);
  void header_line(const char* begin, const char* end);
  void add_label(std::string_view token);
  // Of text, 64 bytes may be read.
  bool short_header(const char* text, std::size_t size, std::uint64_t colons, std::uint64_t crs);
  void other_line(const char* begin, const char* end);
  void copy(const char* begin, const char* end);
  // The current object becomes the headed one, under a new section head.
  void head_object();
  void make_data_head();
  void write_if_full();

  const ControllerRecord& controller_;
  long long elapsed_;
  bool wide_;             // scan runs scan_wide
  long long start_offset_;  // of standard output when the text began
  std::string object_;    // current object
  std::string instance_;  // current instance
  std::string prefix_;    // label prefix of the headers so far
  int tokens_ = 0;        // header tokens since the last data line
  std::string headed_;    // last object a head was printed for
  bool object_is_headed_ = true;  // object_ == headed_
  // headed_ + ':' and the mask of its bytes, when they fit, for the prefix
  // test of counter lines.
  bool headed_fits_ = false;
  std::uint64_t headed_pattern_[2] = {};
  std::uint64_t headed_mask_[2] = {};
  std::string data_head_;         // "object:instance:prefix." of data lines, padded
  std::size_t data_head_size_ = 0;
  bool data_head_valid_ = false;
  std::string carry_;     // a line begun in an earlier piece
  PendingText out_;       // text not yet written
};

// Copies the controller's stats.out into the report reformatted. The end of
// the run (status 1, after a FATAL line in the error log) when the dump
// cannot be opened.
MaybeEnd reformat_stats_dump(const CommandSink& sink, const ControllerRecord& controller);

}  // namespace orvex
