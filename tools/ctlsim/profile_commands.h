// The kernel profiler ("prof"): its state is kept in state\prof, its data
// files go into the controller's root folder, where ls, rdfile and rm find
// them.
#pragma once

#include "command.h"

namespace ctlsim {

// "prof reset" forgets the profile; "prof on [DOMAIN]" starts profiling one
// domain (all without one); "prof off" stops it; "prof dump" writes the
// profile of the time it was on into /gmon.out (/gmon.DOMAIN.out for a
// domain) and names the file on standard output.
void answer_prof(const CommandContext& context, const Words& args);

}  // namespace ctlsim
