// "statit -b" starts gathering statistics, "statit -e" ends it and prints
// the report over the time in between. The begin is kept in state\statit,
// so each controller has its own; an end consumes its begin, and the next
// report needs a new "statit -b".
#pragma once

#include "command.h"

namespace ctlsim {

void answer_statit(const CommandContext& context, const Words& args);

}  // namespace ctlsim
