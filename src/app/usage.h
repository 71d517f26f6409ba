// The fixed texts that say what the program is: the usage text and the
// one-line version banner.
#pragma once

#include "orvex/command_sink.h"

namespace orvex {

// Writes the usage text to standard output, whatever -q says.
void print_usage(const CommandSink& sink);

// Writes "Orvex v<version> (<date>)" to standard error unless -q.
void print_version_line(const CommandSink& sink);

}  // namespace orvex
