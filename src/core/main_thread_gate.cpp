#include "core/main_thread_gate.h"

#include <mutex>

#include "core/lane_output.h"

namespace orvex {

namespace {
std::atomic<Gate> g_gate{nullptr};
std::shared_mutex g_start_step;
std::mutex g_child_lock;  // guards g_main_child's changes
std::atomic<unsigned long> g_main_child{0};

bool must_stop(const CommandSink& sink) {
  if (LaneOutput* lane = sink.lane(); lane != nullptr && lane->frozen()) return true;
  Gate gate = g_gate.load();
  return gate != nullptr && gate(sink);
}
}  // namespace

void install_gate(Gate gate) { g_gate = gate; }

void pass_gate(const CommandSink& sink) {
  if (must_stop(sink)) hold_forever();
}

// The gate is asked under the step's lock, but a stopped thread is held
// only once it has let go of it: the owner takes the same lock.
StartStep::StartStep(const CommandSink& sink) : hold_(g_start_step) {
  if (!must_stop(sink)) return;
  hold_.unlock();
  hold_forever();
}

void mark_main_child(unsigned long pid) {
  std::lock_guard<std::mutex> hold(g_child_lock);
  g_main_child = pid;
}

unsigned long with_main_child(const std::function<void(unsigned long pid)>& step) {
  std::lock_guard<std::mutex> hold(g_child_lock);
  unsigned long pid = g_main_child.load();
  if (pid != 0) step(pid);
  return pid;
}

unsigned long main_child() { return g_main_child.load(); }

bool take_over(std::atomic<bool>& owner, unsigned long* child) {
  std::unique_lock<std::shared_mutex> hold(g_start_step);
  if (owner.exchange(true)) return false;
  *child = g_main_child.load();
  return true;
}

}  // namespace orvex
