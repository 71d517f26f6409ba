#include "support/fake_scope.h"

#include "orvex/process_state.h"

namespace orvex {

// The run's hooks, marks and shares go with the process state, so that a
// test neither inherits a run nor leaves one behind.
FakePlatformScope::FakePlatformScope() {
  reset_process_state();
  install_platform(&fake_);
}

FakePlatformScope::~FakePlatformScope() {
  // A lane left running by an early end still reads its controller's record.
  fake_.join_threads();
  install_platform(nullptr);
  reset_process_state();
}

}  // namespace orvex
