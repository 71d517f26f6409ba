// Background threads: exit codes, the wait for all under one limit (more
// threads than one system wait takes), and termination.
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
  EXPECT_TRUE(platform().wait_all({thread.get()}, kLongEnoughMs));
  EXPECT_FALSE(thread->active());
  EXPECT_EQ(thread->exit_code(), std::optional<unsigned long>(42));
}

TEST(WorkerThreadTest, WaitTimesOutOnAHungThreadThatTerminateEnds) {
  Gate never;
  std::unique_ptr<WorkerThread> hung = platform().start_thread([&never] {
    never.pass();
    return 7ul;
  });
  ASSERT_NE(hung, nullptr);
  EXPECT_FALSE(platform().wait_all({hung.get()}, 200));
  EXPECT_TRUE(hung->active());
  EXPECT_EQ(hung->exit_code(), std::nullopt);

  EXPECT_TRUE(hung->terminate());
  EXPECT_TRUE(platform().wait_all({hung.get()}, kLongEnoughMs));
  EXPECT_FALSE(hung->active());
  EXPECT_EQ(hung->exit_code(), std::optional<unsigned long>(0));
}

TEST(WorkerThreadTest, WaitAllCoversMoreThanOneSystemWait) {
  constexpr unsigned long kThreads = 150;  // three system waits of 64
  for (unsigned long held : {0ul, 70ul, 149ul}) {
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
    EXPECT_FALSE(platform().wait_all(pointers(threads), 300));
    EXPECT_TRUE(threads[held]->active());
    gate.open();
    EXPECT_TRUE(platform().wait_all(pointers(threads), kLongEnoughMs));
    for (unsigned long i = 0; i < kThreads; ++i) {
      EXPECT_EQ(threads[i]->exit_code(), std::optional<unsigned long>(i));
    }
  }
}

TEST(WorkerThreadTest, NoThreadsMeansAllEnded) { EXPECT_TRUE(platform().wait_all({}, 0)); }

}  // namespace
}  // namespace orvex
