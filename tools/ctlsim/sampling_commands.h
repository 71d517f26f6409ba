// Commands that sample the controller over time: each prints a header, then
// a row per interval, flushed at once so that a client ended between rows
// leaves only whole rows. Their waits are simulated seconds (sim_time.h).
#pragma once

#include "command.h"

namespace ctlsim {

// "sysstat [-s] [-c COUNT] [-x | -M] [INTERVAL]": system figures every
// INTERVAL seconds (15 by default), COUNT times or until ended; -x the
// extended columns, -M one column per processor; -s a summary after the
// last row (min, avg, max).
void answer_sysstat(const CommandContext& context, const Words& args);

// "lun stats [-z] [-o] [-c COUNT] [-i INTERVAL] [LUN...]": without -c and
// -i, the totals since the last "lun stats -z"; otherwise a row per LUN per
// interval; -o adds the partner columns.
void answer_lun_stats(const CommandContext& context, const Words& args);

// "vif stat NAME [INTERVAL]": packet counts of a virtual interface every
// INTERVAL seconds (1 by default) until ended, or for the number of rows in
// the controller's vif_stat_rounds file.
void answer_vif_stat(const CommandContext& context, const Words& args);

}  // namespace ctlsim
