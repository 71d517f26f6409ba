#include "core/lane_output.h"
#include "core/thread_role.h"
#include "orvex/process_state.h"
#include "platform/platform.h"
#include "app/interruption.h"

namespace orvex {

// The main thread and the lanes it started stop, and the helpers working
// for them; the handler's own thread, the workers and lanes the handler
// started go on.
void hold_if_interrupted() {
  if (!process_state().handler_running.load()) return;
  if (LaneOutput* lane = current_lane()) {
    if (lane->holds_when_interrupted()) hold_forever();
    return;
  }
  if (!on_main_thread()) return;
  hold_forever();
}

}  // namespace orvex
