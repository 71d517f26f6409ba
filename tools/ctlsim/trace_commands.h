// The kernel trace: a buffer started and stopped, modules enabled at a
// level, records dumped into a file of the controller's tree. Its state is
// kept in state\trace.
#pragma once

#include "command.h"

namespace ctlsim {

// "trace start [-b SIZE]" (SIZE a number with k, m or g), "trace enable
// MODULE LEVEL [MODULE LEVEL ...]", "trace disable MODULE", "trace dump
// PATH" (the records of every module enabled since the start), "trace
// stop". Errors, on standard error, for a trace that is (not) running, a
// module that is not enabled, a path that cannot be written.
void answer_trace(const CommandContext& context, const Words& args);

}  // namespace ctlsim
