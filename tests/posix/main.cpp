// The test runner, or one of the tests' children when started in a mode.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_procfs.h"
#include "test_children.h"

namespace {

// Whatever a test's tree left to us ends as a zombie of ours: reaped here,
// since the machine's init may not reap it either.
class ReapAfterEachTest : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { orvex::posix::reap_strays_from_proc(); }
};

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> status = orvex::posixtest::run_child_mode(argc, argv)) return *status;
  // Before any thread: the signal mask is inherited from here.
  static orvex::PosixPlatform platform;
  orvex::install_platform(&platform);
  // As orvex runs: orphans of the tests' trees come back to us, and no
  // child of ours outlives the runner.
  if (platform.contain_children() != 0) std::fputs("WARNING: children not contained\n", stderr);
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ReapAfterEachTest);
  const int status = RUN_ALL_TESTS();
  platform.end_own_children();
  return status;
}
