// Threads and the one wait for a set of them under a deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/posix/posix_platform.h"

namespace orvex {
namespace {

// Starts threads through PosixPlatform and checks what wait_all answers for a set of them:
// timed_out while one still runs, ended once all are done, failed for a set it cannot take. The
// first test holds one thread on an atomic flag, so the short wait has to time out, and sets the
// flag before the kWaitForever wait, which could not return otherwise.
TEST(PosixThreads, AWaitTimesOutOnAHeldThreadAndEndsOnceItIsLetGo) {
  PosixPlatform platform;
  std::atomic<bool> go{false};
  std::unique_ptr<WorkerThread> quick = platform.start_thread([] { return 7ul; });
  std::unique_ptr<WorkerThread> held = platform.start_thread([&] {
    while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 9ul;
  });
  ASSERT_TRUE(quick && held);
  std::vector<WorkerThread*> both{quick.get(), held.get()};
  EXPECT_EQ(platform.wait_all(both, 100), WaitAllResult::timed_out);
  EXPECT_TRUE(held->active());
  EXPECT_EQ(held->exit_code(), std::nullopt);
  EXPECT_FALSE(held->terminate()) << "POSIX cannot end a thread safely";
  go = true;
  EXPECT_EQ(platform.wait_all(both, kWaitForever), WaitAllResult::ended);
  EXPECT_FALSE(held->active());
  EXPECT_EQ(quick->exit_code(), std::optional<unsigned long>(7));
  EXPECT_EQ(held->exit_code(), std::optional<unsigned long>(9));
  EXPECT_NE(quick->handle_value(), held->handle_value());
}

// A WorkerThread that PosixPlatform did not start, to stand in a set beside one that it did.
class ForeignThread : public WorkerThread {
 public:
  bool active() override { return false; }
  std::optional<unsigned long> exit_code() override { return 0; }
  bool terminate() override { return false; }
};

TEST(PosixThreads, ASetTheWaitCannotTakeFails) {
  PosixPlatform platform;
  std::unique_ptr<WorkerThread> one = platform.start_thread([] { return 0ul; });
  ASSERT_TRUE(one);
  ForeignThread foreign;
  std::vector<std::unique_ptr<WorkerThread>> many;
  std::vector<WorkerThread*> too_many;
  // The bound is inclusive, so this starts kMaxWaitThreads + 1 threads, one more than a set may
  // hold.
  for (std::size_t i = 0; i <= kMaxWaitThreads; ++i) {
    many.push_back(platform.start_thread([] { return 0ul; }));
    too_many.push_back(many.back().get());
  }
  // A duplicate, a null, a foreign thread and one too many: each fails the whole set, even beside
  // the valid thread.
  const std::vector<std::vector<WorkerThread*>> sets = {
      {one.get(), one.get()}, {one.get(), nullptr}, {one.get(), &foreign}, too_many};
  for (const auto& set : sets) EXPECT_EQ(platform.wait_all(set, 1000), WaitAllResult::failed);
  EXPECT_EQ(platform.wait_all({}, 0), WaitAllResult::ended);
  // Leaves exactly kMaxWaitThreads, which must pass; many still owns the dropped thread.
  too_many.pop_back();
  EXPECT_EQ(platform.wait_all(too_many, 10000), WaitAllResult::ended);
}

}  // namespace
}  // namespace orvex
