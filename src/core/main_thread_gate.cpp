#include "core/main_thread_gate.h"

#include <mutex>

#include "core/lane_output.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {
MainThreadMarks& marks() { return process_state().main_thread; }

bool must_stop(const CommandSink& sink) {
  if (LaneOutput* lane = sink.lane(); lane != nullptr && lane->frozen()) return true;
  Gate gate = process_state().hooks.gate.load();
  return gate != nullptr && gate(sink);
}
}  // namespace

void install_gate(Gate gate) { process_state().hooks.gate = gate; }

void pass_gate(const CommandSink& sink) {
  if (must_stop(sink)) hold_forever();
}

// The gate is asked under the step's lock, but a stopped thread is held
// only once it has let go of it: the owner takes the same lock.
StartStep::StartStep(const CommandSink& sink) : hold_(marks().start_step) {
  if (!must_stop(sink)) return;
  hold_.unlock();
  hold_forever();
}

void mark_main_child(unsigned long pid) {
  std::lock_guard<std::mutex> hold(marks().child_lock);
  marks().child = pid;
}

unsigned long with_main_child(const std::function<void(unsigned long pid)>& step) {
  std::lock_guard<std::mutex> hold(marks().child_lock);
  unsigned long pid = marks().child.load();
  if (pid != 0) step(pid);
  return pid;
}

unsigned long main_child() { return marks().child.load(); }

bool take_over(std::atomic<bool>& owner, unsigned long* child) {
  std::unique_lock<std::shared_mutex> hold(marks().start_step);
  if (owner.exchange(true)) return false;
  *child = marks().child.load();
  return true;
}

}  // namespace orvex
