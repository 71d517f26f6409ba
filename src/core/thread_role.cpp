#include "core/thread_role.h"

#include "core/lane_output.h"

namespace orvex {

namespace {
thread_local bool t_main = false;
}

void mark_main_thread(bool main) { t_main = main; }

bool on_main_thread() { return t_main; }

std::unique_ptr<WorkerThread> start_helper(std::function<void()> body) {
  const bool main = t_main;
  LaneOutput* lane = current_lane();
  return platform().start_thread([main, lane, body = std::move(body)]() -> unsigned long {
    t_main = main;
    LaneScope scope(lane);
    body();
    return 0;
  });
}

void wait_for_helper(WorkerThread& helper) { platform().wait_all({&helper}, kWaitForever); }

}  // namespace orvex
