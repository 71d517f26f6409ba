// Stats instances started by the run's own commands, and the controller's
// main all-objects instance of each iteration.
#pragma once

#include <string>

#include "core/run_end.h"
#include "orvex/controller.h"

namespace orvex {

// Sees every command line run_process is about to start in selective stats
// mode (installed as the runner's stats command hook). Instance tracking is
// not built yet: this records nothing.
void note_stats_command(const std::string& command_line);

// The main all-objects stats instance: phase 1 starts it, phase 2 stops it
// and reformats its dump. Not built yet: does nothing.
MaybeEnd run_main_stats_instance(ControllerRecord& controller, int phase);

}  // namespace orvex
