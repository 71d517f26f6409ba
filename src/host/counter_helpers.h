// What both host monitors share: status texts, the lines they append to
// their file, and the schedule of their rows.
#pragma once

#include <string>

#include "background/worker.h"
#include "platform/platform.h"

namespace orvex {

// A counter status as the messages show it ("%#x" of its 32 bits).
std::string status_text(long status);

// Outside text (a disk's name) made safe to echo: the interpreter's
// command separators and redirections are escaped.
std::string echo_safe(const std::string& text);

// Appends one line to the worker's file through the interpreter; false when
// the worker has been told to stop (the monitor must return at once).
bool append_monitor_line(BackgroundWorker& worker, const std::string& line);

// Row i falls due interval × (i + 1) seconds after the baseline, however long
// the rows before took to write, so that a row's label stays true.
class RowSchedule {
 public:
  // The baseline is now.
  RowSchedule(Platform& system, int interval_seconds);
  // Sleeps until the row falls due (not at all when it is late); false when
  // the worker has been told to stop.
  bool wait_for_row(BackgroundWorker& worker, int row);

 private:
  Platform& system_;
  long long baseline_ms_;
  long long interval_ms_;
};

}  // namespace orvex
