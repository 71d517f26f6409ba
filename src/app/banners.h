// The section banners of the report that the driver and the Ctrl-C handler
// write around the phases.
#pragma once

#include <string>

#include "exec/process_runner.h"
#include "orvex/command_sink.h"

namespace orvex {

// "=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= <target>" and its END and
// POSTSTATS kin; edge is "BEGIN" or "END", phase "PRESTATS" or "POSTSTATS".
void print_phase_banner(const CommandSink& sink, const char* edge, const char* phase,
                        const std::string& target);

// "=-=-=-=-=-= PERF <host> <phase> =-=-=-=-=-= date" and the GMT stamp.
void print_perf_date_banner(const CommandSink& sink, const char* phase);

// "=-=-=-=-=-= <which> Iteration <n> =-=-=-=-=-= <stamp>" through the
// interpreter, then the epoch line; which is "BEGIN" or "END".
void print_iteration_banner(const CommandSink& sink, const char* which, int iteration);

// The error-log section: its banner, then the log typed into the report.
RunOutcome append_error_log_section(const CommandSink& sink);

}  // namespace orvex
