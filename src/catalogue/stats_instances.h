// Stats instances started by the run's own commands, and the controller's
// main all-objects instance of each iteration.
#pragma once

#include <string>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"

namespace orvex {

// The runner's stats command hook: sees every command line run_process is
// about to start in selective stats mode. A "stats start -I NAME" prints a
// TIME line and notes NAME (cut at 31 characters and at the first white
// space) with the moment in the controller's table; a "stats stop -I NAME"
// prints a TIME line and, when NAME was noted, a TIME_DELTA line measured
// from its first entry, where the sink's text goes. Without a controller
// nothing is noted.
void note_stats_command(const CommandSink& sink, const ControllerRecord* controller,
                        const std::string& command_line);

// What stats_action does; the numbers are those its refusal names.
enum class StatsAction { start = 1, stop = 2 };

// The main all-objects stats instance of a controller: start names and
// starts it; stop stops it into the controller's stats.out, copies the
// dump reformatted into the report and lists the file for the poststats
// copy. In pretend mode both are only echoed. Another action is refused with
// a message. The end of the run when a command cannot be killed or the dump
// cannot be read.
MaybeEnd stats_action(const CommandSink& sink, StatsAction action, ControllerRecord& controller);

// The controller's dump file: "<temp dir><controller>\stats.out".
std::string stats_dump_path(const ControllerRecord& controller);

}  // namespace orvex
