// Foreground commands that ran 60 seconds or more, reported at the end.
#pragma once

#include <string>

namespace orvex {

constexpr int kLongCommandSeconds = 60;

void record_long_command(const std::string& command, const std::string& target,
                         int iteration, int seconds);
// Records the command in the current iteration when it took
// kLongCommandSeconds or more.
void note_command_seconds(const std::string& command, const std::string& target,
                          long long seconds);
void report_long_commands();

}  // namespace orvex
