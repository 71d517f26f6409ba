#include "app/banners.h"

#include "core/error_log.h"
#include "core/lane_output.h"
#include "core/output.h"
#include "core/section_banner.h"
#include "core/shell_dialect.h"
#include "core/time_stamps.h"
#include "exec/command_lines.h"
#include "exec/typed_files.h"
#include "orvex/process_state.h"
#include "platform/platform.h"

namespace orvex {

void print_phase_banner(const CommandSink& sink, const char* edge, const char* phase,
                        const std::string& target) {
  print_section_banner(sink, std::string(edge) + " " + phase, target);
}

void print_perf_date_banner(const CommandSink& sink, const char* phase) {
  print_section_banner(sink, "PERF " + process_state().host_name + " " + phase, "date");
  report(sink, gmt_stamp(sink) + "\n");
}

void print_iteration_banner(const CommandSink& sink, const char* which, int iteration) {
  const std::string banner =
      section_banner(format("%s Iteration %d", which, iteration), gmt_stamp(sink));
  shell(sink, dialect().echo(banner));
  print_epoch(sink);
}

namespace {

// An interpreter that has only just ended may still hold the log for its
// 2>>; `type` is refused while any writer holds it.
constexpr long long kLogWriterPatienceMs = 10000;
constexpr unsigned long kLogWriterPollMs = 100;

bool wait_for_no_writer(const std::string& path) {
  const long long deadline = platform().monotonic_ms() + kLogWriterPatienceMs;
  for (;;) {
    if (platform().file_has_no_writer(path)) return true;
    if (platform().monotonic_ms() >= deadline) return false;
    platform().sleep_ms(kLogWriterPollMs);
  }
}

// The lines the log's file refused (a full temp folder) come after its
// copy, from a line of their own: the log may end in a child's cut line.
void append_unwritten_log_lines(const CommandSink& sink) {
  std::string lines = take_unwritten_error_log_lines();
  if (lines.empty()) return;
  std::string text;
  for (char c : lines) {
    if (c != '\r') text += c;
  }
  if (!file_ends_in_line_end(process_state().error_log)) text = "\n" + text;
  report(sink, text);
}

}  // namespace

RunOutcome append_error_log_section(const CommandSink& sink) {
  ProcessState& state = process_state();
  flush_error_log();
  print_section_banner(sink, "CONFIG " + state.host_name + " POSTSTATS", "ERROR LOG");
  if (wait_for_no_writer(state.error_log)) {
    RunOutcome typed = run_process(
        sink, dialect().foreground(dialect().type_command(command_path(state.error_log))));
    append_unwritten_log_lines(sink);
    return typed;
  }
  // Still held: what can be read beside the writer, and a word that it may
  // not be all.
  copy_file_to_stream(sink, state.error_log, false);
  report_error(sink,
               "The error log was still held by another process; its copy in the report may be "
               "incomplete.\n");
  append_unwritten_log_lines(sink);
  return RunOutcome::completed;
}

}  // namespace orvex
