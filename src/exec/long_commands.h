// Foreground commands that ran 60 seconds or more, reported at the end.
#pragma once

#include <string>

#include "orvex/command_sink.h"

namespace orvex {

constexpr int kLongCommandSeconds = 60;

// A full log is said for the sink.
void record_long_command(const CommandSink& sink, const std::string& command,
                         const std::string& target, int iteration, int seconds);
// Records the command in the current iteration when it took
// kLongCommandSeconds or more.
void note_command_seconds(const CommandSink& sink, const std::string& command,
                          const std::string& target, long long seconds);
// Into the sink's error log.
void report_long_commands(const CommandSink& sink);

}  // namespace orvex
