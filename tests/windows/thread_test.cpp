// Background threads: exit codes, one system wait for all of a set under a
// limit (and the sets it refuses), and termination.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/platform.h"

namespace orvex {
namespace {

constexpr unsigned long kLongEnoughMs = 20000;

// Threads blocked on one event until the test lets them go.
class Gate {
 public:
  Gate() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Gate() {
    open();
    CloseHandle(event_);
  }
  void open() { SetEvent(event_); }
  void pass() const { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
};

std::vector<WorkerThread*> pointers(const std::vector<std::unique_ptr<WorkerThread>>& threads) {
  std::vector<WorkerThread*> raw;
  for (const auto& t : threads) raw.push_back(t.get());
  return raw;
}

TEST(WorkerThreadTest, BodyResultIsTheExitCode) {
  std::unique_ptr<WorkerThread> thread = platform().start_thread([] { return 42ul; });
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(platform().wait_all({thread.get()}, kLongEnoughMs), WaitAllResult::ended);
  EXPECT_FALSE(thread->active());
  EXPECT_EQ(thread->exit_code(), std::optional<unsigned long>(42));
}

TEST(WorkerThreadTest, WaitTimesOutOnAHungThreadThatTerminateEnds) {
  constexpr unsigned long kLimitMs = 200;
  // The system's tick may end a wait up to one tick early.
  constexpr long long kTickMs = 16;
  Gate never;
  std::unique_ptr<WorkerThread> hung = platform().start_thread([&never] {
    never.pass();
    return 7ul;
  });
  ASSERT_NE(hung, nullptr);
  long long before = platform().monotonic_ms();
  EXPECT_EQ(platform().wait_all({hung.get()}, kLimitMs), WaitAllResult::timed_out);
  EXPECT_GE(platform().monotonic_ms() - before, static_cast<long long>(kLimitMs) - kTickMs);
  EXPECT_TRUE(hung->active());
  EXPECT_EQ(hung->exit_code(), std::nullopt);

  EXPECT_TRUE(hung->terminate());
  EXPECT_EQ(platform().wait_all({hung.get()}, kLongEnoughMs), WaitAllResult::ended);
  EXPECT_FALSE(hung->active());
  EXPECT_EQ(hung->exit_code(), std::optional<unsigned long>(0));
}

// A full system wait: the first, a middle and the last thread held in turn.
TEST(WorkerThreadTest, OneWaitCoversSixtyFourThreads) {
  constexpr unsigned long kThreads = kMaxWaitThreads;
  for (unsigned long held : {0ul, kThreads / 2, kThreads - 1}) {
    SCOPED_TRACE(held);
    Gate gate;
    std::vector<std::unique_ptr<WorkerThread>> threads;
    for (unsigned long i = 0; i < kThreads; ++i) {
      threads.push_back(platform().start_thread([i, held, &gate] {
        if (i == held) gate.pass();
        return i;
      }));
      ASSERT_NE(threads.back(), nullptr);
    }
    EXPECT_EQ(platform().wait_all(pointers(threads), 300), WaitAllResult::timed_out);
    EXPECT_TRUE(threads[held]->active());
    gate.open();
    EXPECT_EQ(platform().wait_all(pointers(threads), kLongEnoughMs), WaitAllResult::ended);
    for (unsigned long i = 0; i < kThreads; ++i) {
      EXPECT_EQ(threads[i]->exit_code(), std::optional<unsigned long>(i));
    }
  }
}

// Sets one wait cannot take fail at once, even with every thread ended.
TEST(WorkerThreadTest, WaitFailsForSetsOneSystemWaitCannotTake) {
  std::vector<std::unique_ptr<WorkerThread>> threads;
  for (std::size_t i = 0; i <= kMaxWaitThreads; ++i) {
    threads.push_back(platform().start_thread([] { return 0ul; }));
    ASSERT_NE(threads.back(), nullptr);
  }
  std::vector<WorkerThread*> all = pointers(threads);
  std::vector<WorkerThread*> full(all.begin(), all.begin() + kMaxWaitThreads);
  ASSERT_EQ(platform().wait_all(full, kLongEnoughMs), WaitAllResult::ended);

  std::vector<WorkerThread*> with_null{all[0], nullptr};
  std::vector<WorkerThread*> repeated{all[0], all[1], all[0]};
  for (const auto* set : {&all, &with_null, &repeated}) {
    SCOPED_TRACE(set->size());
    EXPECT_EQ(platform().wait_all(*set, kLongEnoughMs), WaitAllResult::failed);
  }
}

TEST(WorkerThreadTest, NoThreadsMeansAllEnded) {
  EXPECT_EQ(platform().wait_all({}, 0), WaitAllResult::ended);
}

}  // namespace
}  // namespace orvex
