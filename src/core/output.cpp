#include "core/output.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/error_log.h"
#include "core/lane_output.h"
#include "core/main_thread_gate.h"
#include "core/status_line.h"
#include "orvex/process_state.h"
#include "platform/platform.h"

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
void write(const CommandSink& sink, bool to_error, std::string_view text) {
  pass_gate(sink);
  if (LaneOutput* lane = sink.lane()) {
    note_report_write(sink, lane->write(to_error, text));
    return;
  }
  erase_status();
  // A report with a hole in it would read as whole: after the first refused
  // write nothing more goes in.
  if (!to_error && report_lost()) return;
  unsigned long error = platform().write_text(to_error, text);
  if (!to_error) note_report_write(sink, error);
}
}  // namespace

void report(const CommandSink& sink, std::string_view text) { write(sink, false, text); }

void report_error(const CommandSink& sink, const std::string& text) { write(sink, true, text); }

void note_report_write(const CommandSink& sink, unsigned long error) {
  unsigned long none = 0;
  if (error == 0 || !process_state().report_write_error.compare_exchange_strong(none, error)) {
    return;
  }
  const std::string why =
      format("ERROR: The report could not be written: %s (0x%lx)",
             platform().error_message(error).c_str(), error);
  report_error(sink, why + "\n");
  log_error(sink, why);
  process_state().tally.losses.add(
      format("the report: a write was refused (%s); nothing was collected after it",
             platform().error_message(error).c_str()));
}

bool report_lost() { return process_state().report_write_error.load() != 0; }

// A run whose report is lost has nothing more in progress.
void progress(const CommandSink& sink, const std::string& text) {
  if (!settings().quiet && !report_lost()) report_error(sink, text);
}

void trace(const CommandSink& sink, const std::string& text) {
  if (settings().debug) report_error(sink, "DEBUG: " + text + "\n");
}

void trace(const CommandSink& sink, const std::string& label, const std::string& name) {
  if (settings().debug) report_error(sink, "DEBUG: " + label + ": " + name + "\n");
}

// A null argument makes fflush cover every open output stream.
void flush_all() { std::fflush(nullptr); }

}  // namespace orvex
