// Stats instances started by the run's own commands, and the controller's
// main all-objects instance of each iteration.
#pragma once

#include <string>

namespace orvex {

// Sees every command line run_process is about to start in selective stats
// mode. Instance tracking is not built yet: this records nothing.
void note_stats_command(const std::string& command_line);

// The main all-objects stats instance: phase 1 starts it, phase 2 stops it
// and reformats its dump. Not built yet: does nothing.
void run_main_stats_instance(int phase);

}  // namespace orvex
