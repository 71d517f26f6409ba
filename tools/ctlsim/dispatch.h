// Runs a remote command string on a simulated controller.
#pragma once

#include <string>
#include <vector>

#include "command.h"

namespace ctlsim {

// The commands of a remote command string: split at ";", blanks around each
// trimmed, empty ones dropped.
std::vector<std::string> split_commands(const std::string& text);

// Runs every command of the string in turn.
void run_command_string(const Controller& controller, const std::string& text);

// Runs one command: its faults, then its answer (the command's answers file
// when present, else the command table, else a generic answer).
void run_command(const CommandContext& context, const std::string& command);

}  // namespace ctlsim
