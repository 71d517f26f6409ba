// The test runner, or one of the tests' children when started in a mode.
#include <gtest/gtest.h>

#include "platform/win32/win32_platform.h"
#include "test_children.h"

int main(int argc, char** argv) {
  if (std::optional<int> status = orvex::wintest::run_child_mode(argc, argv)) return *status;
  static orvex::Win32Platform platform;
  orvex::install_platform(&platform);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
