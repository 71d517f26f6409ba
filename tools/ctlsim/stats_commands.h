// The controller's stats facility: counters shown in rounds, and named
// instances that count from "stats start" to "stats stop".
#pragma once

#include "command.h"

namespace ctlsim {

// "stats show [-r] [-i INTERVAL] [-n ROUNDS] [OBJECT...]": the objects'
// per-second counters (every object when none is named), ROUNDS times
// INTERVAL seconds apart; with neither option one round at once.
void answer_stats_show(const CommandContext& context, const Words& args);

// "stats start -I NAME [OBJECT...]": opens an instance counting the objects
// (every object when none is named), kept in state\stats-NAME.
void answer_stats_start(const CommandContext& context, const Words& args);

// "stats stop -I NAME [OBJECT...]": closes the instance and prints its
// counter dump (only the named objects, when some are named).
void answer_stats_stop(const CommandContext& context, const Words& args);

}  // namespace ctlsim
