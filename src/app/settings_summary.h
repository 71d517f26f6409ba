// The block that opens every report: each setting with whether the command
// line changed it, then the source host, the command line and the sampling
// arithmetic.
#pragma once

#include "orvex/command_sink.h"

namespace orvex {

// Writes the summary to standard output; every password is masked.
void print_settings_summary(const CommandSink& sink, int argc, char** argv);

}  // namespace orvex
