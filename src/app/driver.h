// The collection driver: start-up, the controller probes, the iterations and
// the end of run.
#pragma once

#include "app/config_rhythm.h"
#include "core/run_end.h"
#include "orvex/command_sink.h"

namespace orvex {

// The whole run; returns the exit status for main to end the process with.
int run_orvex(int argc, char** argv);

// The iterations from the first to the last, or until the run outlasts its
// deadline (unless -I); each: banners, configuration rhythm, prestats,
// sampling period, poststats, pause. Expects the run's start and deadline set.
MaybeEnd run_iterations(CommandSink& sink, ConfigRhythm& rhythm);

// On a system without the host's own commands the host is no target, as
// with -F; said once on standard error (unless -q).
void leave_out_host_without_its_commands(const CommandSink& sink);

// What an end of the run calls for before the process ends: the temp
// directory removed when asked. Returns the exit status.
int finish_run(const CommandSink& sink, const RunEnd& end);

}  // namespace orvex
