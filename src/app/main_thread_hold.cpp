#include <thread>

#include "core/lane_output.h"
#include "orvex/process_state.h"
#include "platform/platform.h"
#include "app/interruption.h"

namespace orvex {

namespace {
std::thread::id g_main_thread;
}

void mark_main_thread() { g_main_thread = std::this_thread::get_id(); }

// The main thread and the lanes it started stop; the handler's own thread,
// the workers and lanes the handler started go on.
void hold_if_interrupted() {
  if (!process_state().handler_running.load()) return;
  if (LaneOutput* lane = current_lane()) {
    if (lane->holds_when_interrupted()) hold_forever();
    return;
  }
  if (std::this_thread::get_id() != g_main_thread) return;
  hold_forever();
}

}  // namespace orvex
