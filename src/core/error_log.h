// Time-stamped lines in the error log, one append at a time: children append
// their standard error to the same file, so it is never held open.
#pragma once

#include <string>

#include "orvex/command_sink.h"

namespace orvex {

// Appends "<stamp> : <message> \r\n". A line is never lost: while a child
// holds the log (cmd's 2>> shares it with no writer) the open is retried
// briefly, and if the log stays locked the line waits, in order, for the
// next append. A lane's lines go into the lane's log first.
void log_error(const CommandSink& sink, const std::string& message);

// Appends the lines still waiting, if the log takes them now; true when none
// is left. The log is flushed so before it is copied into the report.
// A write the log's file system refuses is said once, with the system's
// reason, and named among the run's losses; the log is left without the
// piece, and the lines stay waiting.
bool flush_error_log();

// The lines the log never took, in order, handed over once (the queue is
// emptied): they follow the log's copy in the report.
std::string take_unwritten_error_log_lines();

// Appends a lane's own log to the run's, after the lines waiting; false when
// either cannot be read or written.
bool merge_lane_error_log(const std::string& lane_log);

}  // namespace orvex
