#include "core/thread_wait.h"

#include <algorithm>
#include <cstddef>

namespace orvex {

namespace {

// One timed wait never asks for more than this, so that no limit overflows.
constexpr long long kWaitPieceMs = 3600000;

WaitAllResult wait_set(Platform& system, const std::vector<WorkerThread*>& set,
                       long long deadline) {
  if (deadline == kNoDeadline) return system.wait_all(set, kWaitForever);
  for (;;) {
    long long left = std::max(0LL, deadline - system.monotonic_ms());
    WaitAllResult result =
        system.wait_all(set, static_cast<unsigned long>(std::min(left, kWaitPieceMs)));
    if (result != WaitAllResult::timed_out || left <= kWaitPieceMs) return result;
  }
}

}  // namespace

WaitAllResult wait_all_threads(Platform& system, const std::vector<WorkerThread*>& threads,
                               long long deadline) {
  for (std::size_t at = 0; at < threads.size(); at += kMaxWaitThreads) {
    std::size_t end = std::min(threads.size(), at + kMaxWaitThreads);
    std::vector<WorkerThread*> set(threads.begin() + static_cast<std::ptrdiff_t>(at),
                                   threads.begin() + static_cast<std::ptrdiff_t>(end));
    WaitAllResult result = wait_set(system, set, deadline);
    if (result != WaitAllResult::ended) return result;
  }
  return WaitAllResult::ended;
}

}  // namespace orvex
