#include "core/lane_output.h"
#include "core/thread_role.h"
#include "orvex/process_state.h"
#include "platform/platform.h"
#include "app/interruption.h"

namespace orvex {

// The main thread and the lanes it started stop, and the helpers working
// for them; the handler's own thread, the workers and lanes the handler
// started go on.
bool held_when_interrupted(const CommandSink& sink) {
  if (!process_state().handler_running.load()) return false;
  if (LaneOutput* lane = sink.lane()) return lane->holds_when_interrupted();
  return on_main_thread();
}

void hold_if_interrupted(const CommandSink& sink) {
  if (held_when_interrupted(sink)) hold_forever();
}

}  // namespace orvex
