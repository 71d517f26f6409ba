// The test runner, or one of the tests' children when started in a mode.
#include <gtest/gtest.h>

#include "platform/posix/posix_platform.h"
#include "test_children.h"

int main(int argc, char** argv) {
  if (std::optional<int> status = orvex::posixtest::run_child_mode(argc, argv)) return *status;
  // Before any thread: the signal mask is inherited from here.
  static orvex::PosixPlatform platform;
  orvex::install_platform(&platform);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
