// One test's platform and process state: a fresh fake platform installed
// and a clean process state, both undone at the end of the scope.
#pragma once

#include "platform/fake/fake_platform.h"

namespace orvex {

class FakePlatformScope {
 public:
  FakePlatformScope();
  ~FakePlatformScope();
  FakePlatform& fake() { return fake_; }

 private:
  FakePlatform fake_;
};

}  // namespace orvex
