// Copies plink's streams from the job's files to this process's own
// standard output and standard error while plink runs.
#pragma once

#include "job.h"

namespace plinkbridge {

// Relays until the wrapper writes plink's exit status, then copies what is
// left and returns that status (1 when it cannot be read).
int relay_until_done(const Job& job);

}  // namespace plinkbridge
