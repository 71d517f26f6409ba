// Answers of the controller's own making, for commands that no file of the
// controller folder answers.
#pragma once

#include <string>

#include "command.h"

namespace ctlsim {

// Wrappings and settings ("priv set ...", "rc_toggle_basic"): no output.
void answer_silent(const CommandContext& context, const Words& args);

// A command answered only by its answers file, which is missing: no output,
// as a controller that has nothing to report.
void answer_nothing(const CommandContext& context, const Words& args);

// "help": a command list in the controller's help_style ("statit": lists
// statit and priv; "priv": lists priv only; "none": lists neither).
void answer_help(const CommandContext& context, const Words& args);

// "mem_stats" and "mem_stats -b".
void answer_mem_stats(const CommandContext& context, const Words& args);

// Any other command: a short answer naming host, tanvel and command, the
// same on every call.
void answer_generic(const CommandContext& context, const std::string& command);

}  // namespace ctlsim
