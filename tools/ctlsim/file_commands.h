// Commands on the controller's file tree (the "fs" folder of the controller).
#pragma once

#include "command.h"

namespace ctlsim {

// "ls PATH": the listing goes to standard error, one entry per line, the
// name first, then a blank and the details; "." and ".." come first.
void answer_ls(const CommandContext& context, const Words& args);

// "rdfile PATH": the file to standard output; an error to standard error.
void answer_rdfile(const CommandContext& context, const Words& args);

// "rm PATH...": removes files of the tree; errors to standard error.
void answer_rm(const CommandContext& context, const Words& args);

}  // namespace ctlsim
