// A point the main thread and the lanes pass before each child start and
// write, for the sink it is made for: once another thread owns the run, the
// gate keeps them there for good. A thread working for a frozen lane is kept
// there whatever the gate says.
#pragma once

#include <atomic>
#include <functional>
#include <shared_mutex>

#include "orvex/command_sink.h"
#include "orvex/process_state.h"

namespace orvex {

// True when the calling thread, working for the sink, must stop here for
// good.
using Gate = InstalledHooks::Gate;

// The run's gate to pass from now on; null for none.
void install_gate(Gate gate);
void pass_gate(const CommandSink& sink);

// A child start is one step with its gate: while the step lives no take-over
// can begin, so a start is either stopped at the gate or started and marked
// before the new owner looks at the main thread's child. Steps of several
// threads (lanes) go side by side. Keep it only around the start and the
// mark, never around a wait.
class StartStep {
 public:
  // Passes the gate; does not return when the gate stops the thread.
  explicit StartStep(const CommandSink& sink);
  ~StartStep() = default;
  StartStep(const StartStep&) = delete;
  StartStep& operator=(const StartStep&) = delete;

 private:
  std::shared_lock<std::shared_mutex> hold_;
};

// The main thread's started child, 0 for none; set and cleared by the
// runner around its wait, while its handle still keeps the id from reuse.
void mark_main_child(unsigned long pid);
unsigned long main_child();
// Runs step on the marked child, if any, before the mark can change: the
// id it is given names that child and no other. Returns the id (0: none,
// and step did not run).
unsigned long with_main_child(const std::function<void(unsigned long pid)>& step);

// Sets owner between two starts; true when this call set it (false when it
// was set already). *child: the main thread's child at that moment.
bool take_over(std::atomic<bool>& owner, unsigned long* child);

}  // namespace orvex
