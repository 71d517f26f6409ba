// The main stats instance's counter dump, copied into the report as one
// section per object, each under a head shaped like the banner of a
// selective-mode stop, so that both stats modes read alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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
//
// Pieces of whole lines can be reformatted side by side, each by a piece's
// reformatter that knows nothing of the lines before its piece. It leaves
// the lines whose text or effect depends on those, at its piece's start, to
// be read again by the reformatter of the lines before, which then takes
// over the state the piece's reformatter ended in.
class StatsDumpReformatter {
 public:
  // Which build of the loop over the lines runs: the fastest this processor
  // can run, or the one for any processor (the tests run both).
  enum class Loop { kFastest, kAnyProcessor };

  // The state a reformatter ends in; what it does not know is marked.
  struct Unknown {
    bool object = false;
    bool instance = false;
    bool prefix = false;
    bool headed = false;
  };
  struct End {
    std::string object;
    std::string instance;
    std::string prefix;
    std::string headed;
    int tokens = 0;  // < 0: not known
    Unknown unknown;
  };

  // A reformatter whose text goes into the report. Heads name the
  // controller's stop; elapsed: seconds the instance ran.
  StatsDumpReformatter(const ControllerRecord& controller, long long elapsed, Loop loop = Loop::kFastest);
  // A piece's reformatter: fed one piece of whole lines (the dump's last line
  // may lack its line end), then finish(); it keeps its text, in buffer (of
  // whatever size and content).
  struct OnePiece {};
  StatsDumpReformatter(const ControllerRecord& controller, long long elapsed, Loop loop, OnePiece,
                       std::string buffer);
  StatsDumpReformatter(const StatsDumpReformatter&) = delete;
  StatsDumpReformatter& operator=(const StatsDumpReformatter&) = delete;

  // The next piece of the dump; the reformatter may change the bytes, but
  // for a piece's reformatter none of those it leaves to be read again.
  void feed(char* data, std::size_t size);
  // The last line, even without a line end.
  void last_line();
  // last_line() and everything still held.
  void finish();

  // A piece's reformatter, after finish(): how many bytes from the piece's
  // start are to be read again, the text of the lines behind them (*size
  // bytes, kFront bytes into what comes back), and its end. The room in
  // front takes the text written before it, so that both go in one write:
  // the rest of a page and the text of the lines read again.
  static constexpr std::size_t kFront = 8192;
  std::size_t replay_size() const { return replay_; }
  std::string take_text(std::size_t* size) { return out_.take(size); }
  End end() const;
  // After reading the bytes a piece's reformatter left: that reformatter's
  // end becomes this one's, where it is known, and its text comes next
  // (size bytes at text, kFront bytes in front of which are free).
  void take_over(const End& end, char* text, std::size_t size);

 private:
  // Both kinds: the text kept in out, written (if at all) from start_offset.
  StatsDumpReformatter(const ControllerRecord& controller, long long elapsed, Loop loop, long long start_offset,
                       PendingText out);
  // Reads the whole lines of [begin, end), the common ones on fast paths and
  // the rest through line(); returns where the unfinished last line begins.
  char* scan(char* begin, char* end);
  // scan's loop: built once for any processor, and once as scan_wide for
  // those with the newer instructions, which scan picks when it may.
  char* scan_words(char* begin, char* end);
  char* scan_wide(char* begin, char* end);
  void line(char* begin, char* end);
  // The lines up to offset of the piece are to be read again: their text is
  // dropped.
  void replay_through(std::size_t offset);
  // A '\r' at where was made the line's '\n'.
  void changed_cr(char* where);
  void data_line(const char* begin, const char* end);
  void header_line(const char* begin, const char* end);
  void add_label(std::string_view token);
  // Of text, 64 bytes may be read.
  bool short_header(const char* text, std::size_t size, std::uint64_t colons, std::uint64_t crs);
  void other_line(const char* begin, const char* end);
  void copy(const char* begin, const char* end);
  // The current object becomes the headed one, under a new section head.
  void head_object();
  // The current object becomes the headed one; no head is written.
  void adopt_headed();
  void count_token() { tokens_ = tokens_ < 0 ? 1 : tokens_ + 1; }
  void make_data_head();
  void write_if_full();

  const ControllerRecord& controller_;
  long long elapsed_;
  bool wide_;             // scan runs scan_wide
  long long start_offset_;  // of standard output when the text began
  std::string object_;    // current object
  std::string instance_;  // current instance
  std::string prefix_;    // label prefix of the headers so far
  int tokens_ = 0;        // header tokens since the last data line; < 0: not known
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

  // A piece's reformatter only.
  bool one_piece_ = false;
  Unknown unknown_;
  bool depends_ = false;       // the current line depends on the lines before
  const char* piece_ = nullptr;  // its piece's first byte
  std::size_t piece_size_ = 0;
  std::size_t replay_ = 0;
  std::vector<char*> changed_crs_;
};

// Copies the dump at path, open as in, into the report reformatted, in
// pieces of whole lines of about piece_size bytes, read and reformatted side
// by side by up to helpers threads where the system gives them.
void reformat_stats_pieces(std::FILE* in, const std::string& path, const ControllerRecord& controller,
                           long long elapsed, std::size_t piece_size, std::size_t helpers,
                           StatsDumpReformatter::Loop loop = StatsDumpReformatter::Loop::kFastest);

// Copies the controller's stats.out into the report reformatted, by helper
// threads where the system gives them. The end of the run (status 1, after
// a FATAL line in the error log) when the dump cannot be opened.
MaybeEnd reformat_stats_dump(const ControllerRecord& controller);

}  // namespace orvex
