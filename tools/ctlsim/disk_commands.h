// The disk layout as the kernel trace's disk mapping reads it.
#pragma once

#include "command.h"

namespace ctlsim {

// "sysconfig -r": the aggregate, its plex and RAID group with a line per
// disk (parity disks first).
void answer_sysconfig_r(const CommandContext& context, const Words& args);

// "disk_list": a line per disk with its channel, model, serial and size.
void answer_disk_list(const CommandContext& context, const Words& args);

}  // namespace ctlsim
