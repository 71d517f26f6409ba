// A wait for any number of threads under one deadline, in the sets that one
// system wait takes.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace orvex {

// No deadline: the wait lasts until every thread has ended.
constexpr long long kNoDeadline = -1;

// Waits for every thread, kMaxWaitThreads at a time, until the deadline
// (monotonic ms) or kNoDeadline; a set that ends early leaves the rest of the
// time to the next. Timed out at the deadline, failed at the first set
// whose wait fails, ended once every set has.
WaitAllResult wait_all_threads(Platform& system, const std::vector<WorkerThread*>& threads,
                               long long deadline);

}  // namespace orvex
