/*
 * Resets the process state before installing the fake platform and again after removing it.
 */
#include "support/fake_scope.h"

#include "orvex/process_state.h"

namespace orvex {

FakePlatformScope::FakePlatformScope() {
  reset_process_state();
  install_platform(&fake_);
}

FakePlatformScope::~FakePlatformScope() {
  install_platform(nullptr);
  reset_process_state();
}

}  // namespace orvex
