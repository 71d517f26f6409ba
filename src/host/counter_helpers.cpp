/*
 * Formats and escapes text for a monitor's file, appends it with a shell echo, and paces rows
 * against a fixed start time.
 */
#include "host/counter_helpers.h"

#include <cstdint>

#include "core/output.h"
#include "core/shell_dialect.h"
#include "exec/command_lines.h"

namespace orvex {

std::string status_text(long status) {
  // Cut to 32 bits first, so -1 gives 0xffffffff even where long is wider.
  return format("%#x", static_cast<unsigned>(static_cast<std::uint32_t>(status)));
}

std::string echo_safe(const std::string& text) {
  std::string safe;
  for (char c : text) {
    if (c == '&' || c == '|' || c == '<' || c == '>' || c == '^') safe += '^';
    safe += c;
  }
  return safe;
}

bool append_monitor_line(BackgroundWorker& worker, const std::string& line) {
  return worker_command(worker,
                        dialect().echo(line + " ") + ">> " + command_path(worker.output_path));
}

RowSchedule::RowSchedule(Platform& system, int interval_seconds)
    : system_(system),
      baseline_ms_(system.monotonic_ms()),
      interval_ms_(static_cast<long long>(interval_seconds) * 1000) {}

bool RowSchedule::wait_for_row(BackgroundWorker& worker, int row) {
  // Counted from the baseline, so delays do not add up: at 5 seconds, row 0 is due at 5000 ms and
  // row 2 at 15000 ms.
  long long due = baseline_ms_ + interval_ms_ * (static_cast<long long>(row) + 1);
  long long wait = due - system_.monotonic_ms();
  return worker_sleep(worker, wait > 0 ? wait : 0);
}

}  // namespace orvex
