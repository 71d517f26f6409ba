#include "support/fake_scope.h"

#include "core/main_thread_gate.h"
#include "core/thread_role.h"
#include "exec/ssh_shares.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {
// What a run installs for the Ctrl-C handler outlives it; a test starts
// and ends without it.
void reset_run_control() {
  install_gate(nullptr);
  mark_main_child(0);
  mark_main_thread(false);
  ssh_shares().reset();
}
}  // namespace

FakePlatformScope::FakePlatformScope() {
  reset_run_control();
  reset_process_state();
  install_platform(&fake_);
}

FakePlatformScope::~FakePlatformScope() {
  // A lane left running by an early end still reads its controller's record.
  fake_.join_threads();
  install_platform(nullptr);
  reset_process_state();
  reset_run_control();
}

}  // namespace orvex
