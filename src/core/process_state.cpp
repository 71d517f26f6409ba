#include "orvex/process_state.h"

#include <memory>

#include "core/thread_role.h"

namespace orvex {

namespace {
// Never destroyed: a console handler thread may still read it while the
// process exits.
ProcessState* g_state = new ProcessState();
}  // namespace

ProcessState& process_state() { return *g_state; }

void reset_process_state() {
  ProcessState* fresh = new ProcessState();
  ProcessState* old = g_state;
  g_state = fresh;
  delete old;
  // The role is the thread's own, not the run's: only this thread's can go.
  mark_main_thread(false);
}

}  // namespace orvex
