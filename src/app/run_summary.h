// The few lines that close a run on standard error: how long it took against
// what was asked, and what it met on the way, so that an operator sees at a
// glance whether the report is whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "orvex/command_sink.h"
#include "orvex/process_state.h"
#include "orvex/run_settings.h"

namespace orvex {

// The summary's text, every line ended; report_bytes is the report's size
// when the system can tell it.
std::string run_summary_text(const RunSettings& run, const RunTally& tally, int controllers,
                             const std::vector<std::string>& left_out, long long seconds,
                             std::optional<long long> report_bytes);

// Prints the summary of the run so far as progress (nothing with -q).
void print_run_summary(const CommandSink& sink);

// The summary of a run that ended before its first iteration because it
// could not reach these controllers.
std::string unreached_summary_text(const std::vector<std::string>& unreached,
                                   std::optional<long long> report_bytes);
void print_unreached_summary(const CommandSink& sink, const std::vector<std::string>& unreached);

// The exit status of a run that went to its end: complete, or complete
// but for the controllers --skip_unreachable left out.
int completed_run_status();

}  // namespace orvex
