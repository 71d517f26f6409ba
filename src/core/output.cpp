/*
 * Sends the report, errors, progress and traces through one write(), which passes the gate first
 * and then picks the lane's files or the process's streams. Outside a lane the status line is
 * erased before the text goes out.
 */
#include "core/output.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/lane_output.h"
#include "core/main_thread_gate.h"
#include "core/status_line.h"
#include "orvex/process_state.h"

namespace orvex {

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The measuring call uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    // One byte more for the terminator: "%d" with 1234 gives n = 4 and a buffer of 5, of which 4
    // are kept.
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), fmt, again);
    text.assign(buffer.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
  return text;
}

namespace {
// Once another thread owns the run, the main thread writes nothing more. A
// lane writes into its own files.
void write(std::FILE* stream, std::string_view text) {
  pass_gate();
  if (LaneOutput* lane = current_lane()) {
    lane->write(stream == stderr, text);
    return;
  }
  erase_status();
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}
}  // namespace

void report(std::string_view text) { write(stdout, text); }

void report_error(const std::string& text) { write(stderr, text); }

void progress(const std::string& text) {
  if (!settings().quiet) write(stderr, text);
}

void trace(const std::string& text) {
  if (settings().debug) write(stderr, "DEBUG: " + text + "\n");
}

void trace(const std::string& label, const std::string& name) {
  if (settings().debug) write(stderr, "DEBUG: " + label + ": " + name + "\n");
}

// A null argument makes fflush cover every open output stream.
void flush_all() { std::fflush(nullptr); }

}  // namespace orvex
