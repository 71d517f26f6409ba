// The one wait for any number of threads: sets the system takes, one
// deadline over all of them, and no limit too large for one system wait.
#include "core/thread_wait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace orvex {
namespace {

using ::testing::ElementsAreArray;

constexpr long long kHourMs = 3600000;

struct WaitCase {
  const char* name;
  std::size_t threads;
  long long hung = -1;         // the start index of a thread that never ends
  long long deadline_in = 0;   // from now; kNoDeadline for none
  bool waits_fail = false;
  WaitAllResult result;
  std::vector<unsigned long> limits;  // asked of each system wait, in order
};

TEST(ThreadWaitTest, WaitsInSetsTheSystemTakesUnderOneDeadline) {
  const unsigned long forever = kWaitForever;
  const WaitCase cases[] = {
      {"none", 0, -1, 1000, false, WaitAllResult::ended, {}},
      {"more than one set, no deadline", 2 * kMaxWaitThreads + 2, -1, kNoDeadline, false,
       WaitAllResult::ended, {forever, forever, forever}},
      {"every set ends in time", kMaxWaitThreads + 1, -1, 5000, false, WaitAllResult::ended,
       {5000, 5000}},
      // The first set spends the time; the rest is not waited for.
      {"a hung thread in the first set", kMaxWaitThreads + 1, 3, 5000, false,
       WaitAllResult::timed_out, {5000}},
      {"a hung thread in the last set", kMaxWaitThreads + 1, kMaxWaitThreads, 5000, false,
       WaitAllResult::timed_out, {5000, 5000}},
      {"a deadline hours away, waited in pieces", 2, 1, 2 * kHourMs + 1500, false,
       WaitAllResult::timed_out, {kHourMs, kHourMs, 1500}},
      {"the system wait fails", kMaxWaitThreads + 1, -1, 5000, true, WaitAllResult::failed,
       {5000}},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    const long long hung = c.hung;
    fake.thread_script = [hung](std::size_t start) {
      ThreadScript script;
      if (static_cast<long long>(start) == hung) script.start = ThreadScript::Start::hang;
      return script;
    };
    std::vector<std::unique_ptr<WorkerThread>> threads;
    std::vector<WorkerThread*> waited;
    for (std::size_t i = 0; i < c.threads; ++i) {
      threads.push_back(fake.start_thread([] { return 0ul; }));
      waited.push_back(threads.back().get());
    }
    fake.wait_all_fails = c.waits_fail;
    const long long deadline =
        c.deadline_in == kNoDeadline ? kNoDeadline : fake.monotonic_ms() + c.deadline_in;
    EXPECT_EQ(wait_all_threads(fake, waited, deadline), c.result);
    EXPECT_THAT(fake.wait_limits, ElementsAreArray(c.limits));
    fake.join_threads();
  }
}

}  // namespace
}  // namespace orvex
