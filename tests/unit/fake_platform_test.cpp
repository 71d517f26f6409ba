// The fake platform answers as the system does, so that tests of the worker
// framework and the monitors can trust it: threads that run, wait, hang or
// are refused; the one wait for a set; termination; the clock; counters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace orvex {
namespace {

using ::testing::ElementsAre;
using Start = ThreadScript::Start;

// Not a whole number of seconds, so a timed-out wait has to move the clock by milliseconds as
// well. The event text "wait 65 threads 90500 ms" below spells the value out and must change with
// it.
constexpr unsigned long kLimitMs = 90500;

// The result borrows from the unique_ptrs in the same order, so the owning vector must outlive
// every use of it.
std::vector<WorkerThread*> pointers(const std::vector<std::unique_ptr<WorkerThread>>& threads) {
  std::vector<WorkerThread*> raw;
  for (const auto& t : threads) raw.push_back(t.get());
  return raw;
}

// Only the start is set. The other fields keep their defaults, and a test that needs a refused
// terminate or an unreadable exit code sets them on the result.
ThreadScript scripted(Start start) {
  ThreadScript script;
  script.start = start;
  return script;
}

// What the test does to a held thread between its start and the wait; the cases that aren't held
// use nothing.
enum class Then { nothing, release, end_with_3 };

// The body returns 7 and end_thread is given 3, so the expected code also tells which of the two
// ended the thread. With "held then ended" the code is 3 and the body never runs.
struct ThreadCase {
  const char* name;
  Start start;
  Then then;
  WaitAllResult wait;
  std::optional<unsigned long> code;  // nothing: still active
  bool body_runs;
};

// A timed-out wait spends the limit on the clock; an ended one spends none.
TEST(FakeThreadTest, EachStartBehavesAsScripted) {
  const ThreadCase cases[] = {
      {"runs", Start::run, Then::nothing, WaitAllResult::ended, 7, true},
      {"held then released", Start::held, Then::release, WaitAllResult::ended, 7, true},
      {"held then ended", Start::held, Then::end_with_3, WaitAllResult::ended, 3, false},
      {"held for ever", Start::held, Then::nothing, WaitAllResult::timed_out, std::nullopt, false},
      {"hangs", Start::hang, Then::nothing, WaitAllResult::timed_out, std::nullopt, false},
  };
  for (const ThreadCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.thread_script = [&c](std::size_t) { return scripted(c.start); };
    // Atomic because a body that runs sets it from another thread while the test goes on.
    std::atomic<bool> ran{false};
    std::unique_ptr<WorkerThread> thread = fake.start_thread([&ran] {
      ran = true;
      return 7ul;
    });
    ASSERT_NE(thread, nullptr);
    // This has to come before the wait: a held thread that nobody releases or ends uses up the
    // whole limit, as in "held for ever".
    if (c.then == Then::release) {
      EXPECT_TRUE(fake.release_thread(0));
    } else if (c.then == Then::end_with_3) {
      EXPECT_TRUE(fake.end_thread(0, 3));
    }
    const long long before = fake.monotonic_ms();

    // The wait comes before the checks because a running body may not have returned yet; only
    // after ended is its exit code sure to be there.
    EXPECT_EQ(fake.wait_all({thread.get()}, kLimitMs), c.wait);
    EXPECT_EQ(thread->active(), !c.code.has_value());
    EXPECT_EQ(thread->exit_code(), c.code);
    EXPECT_EQ(ran, c.body_runs);
    long long spent = c.wait == WaitAllResult::timed_out ? kLimitMs : 0;
    EXPECT_EQ(fake.monotonic_ms() - before, spent);
  }
}

TEST(FakeThreadTest, RefusedStartGivesNoThreadAndRunsNothing) {
  FakePlatform fake;
  // The script is asked with the number of the start, counted from 0, so the first thread hangs
  // and the second is refused.
  fake.thread_script = [](std::size_t start) { return scripted(start == 1 ? Start::refused : Start::hang); };
  bool ran = false;
  auto first = fake.start_thread([&ran] { return ran = true, 0ul; });
  auto second = fake.start_thread([&ran] { return ran = true, 0ul; });
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_FALSE(ran);
  // The refused start used up number 1, as its event shows, but there is no thread behind that
  // number to release.
  EXPECT_FALSE(fake.release_thread(1));
  EXPECT_THAT(fake.thread_events, ElementsAre("start 0", "refused 1"));
}

// The body runs on a thread of its own, concurrently with the test: it is
// active while it blocks, and the wait lasts until it returns.
TEST(FakeThreadTest, RunningBodyIsTrulyConcurrent) {
  FakePlatform fake;
  std::thread::id body_thread;
  auto quick = fake.start_thread([&body_thread] {
    body_thread = std::this_thread::get_id();
    return 0ul;
  });
  // A limit of 0 ms still gives ended: the limit counts on the fake clock, while a body that
  // really runs is waited for until it returns. Only after that is body_thread read.
  ASSERT_EQ(fake.wait_all({quick.get()}, 0), WaitAllResult::ended);
  ASSERT_NE(body_thread, std::this_thread::get_id());

  std::promise<void> gate;
  // A shared_future can be copied, so the body holds its own handle on the gate.
  std::shared_future<void> opened = gate.get_future().share();
  auto blocked = fake.start_thread([opened] {
    opened.wait();
    return 5ul;
  });
  // No race here: the gate is still closed, so the body can't have returned, whether or not its
  // thread has got as far as the wait.
  EXPECT_TRUE(blocked->active());
  EXPECT_EQ(blocked->exit_code(), std::nullopt);
  gate.set_value();
  EXPECT_EQ(fake.wait_all({blocked.get()}, 0), WaitAllResult::ended);
  EXPECT_EQ(blocked->exit_code(), std::optional<unsigned long>(5));
}

// Bodies that run end during a wait that a hung thread makes time out.
TEST(FakeThreadTest, HungThreadTimesOutTheWaitForTheWholeSet) {
  FakePlatform fake;
  fake.thread_script = [](std::size_t start) { return scripted(start == 1 ? Start::hang : Start::run); };
  std::vector<std::unique_ptr<WorkerThread>> threads;
  for (unsigned long i = 0; i < 3; ++i) threads.push_back(fake.start_thread([i] { return i; }));
  // Starts the clock 700 ms into a second so that the wait has to carry: 700 + 1500 = 2200, which
  // is two more seconds and 200 ms left over.
  fake.clock_ms_part = 700;

  EXPECT_EQ(fake.wait_all(pointers(threads), 1500), WaitAllResult::timed_out);
  EXPECT_EQ(fake.now_seconds(), 1000000002);
  EXPECT_EQ(fake.clock_ms_part, 200);
  // The timeout is the answer for the set, not for each thread: 0 and 2 have ended and give their
  // own index as exit code, and only 1 is still active.
  EXPECT_EQ(threads[0]->exit_code(), std::optional<unsigned long>(0));
  EXPECT_TRUE(threads[1]->active());
  EXPECT_EQ(threads[2]->exit_code(), std::optional<unsigned long>(2));
}

TEST(FakeThreadTest, WaitRefusesSetsTheSystemRefuses) {
  FakePlatform fake;
  FakePlatform other;
  std::vector<std::unique_ptr<WorkerThread>> threads;
  // The <= starts one thread more than a wait accepts, 65 for a maximum of 64.
  for (unsigned long i = 0; i <= kMaxWaitThreads; ++i) threads.push_back(fake.start_thread({}));
  auto foreign = other.start_thread({});
  std::vector<WorkerThread*> all = pointers(threads);
  std::vector<WorkerThread*> full(all.begin(), all.begin() + kMaxWaitThreads);
  // The largest allowed set is accepted, so the set of all threads below can be refused for its
  // size alone.
  ASSERT_EQ(fake.wait_all(full, kLimitMs), WaitAllResult::ended);
  EXPECT_EQ(fake.wait_all({}, kLimitMs), WaitAllResult::ended);

  // In order: one thread too many, a null pointer, a thread of another platform, and the same
  // thread twice. The duplicates are not neighbours, so comparing adjacent entries wouldn't find
  // them.
  const std::vector<WorkerThread*> refused[] = {
      all, {all[0], nullptr}, {all[0], foreign.get()}, {all[1], all[0], all[1]}};
  const long long before = fake.monotonic_ms();
  for (const auto& set : refused) {
    SCOPED_TRACE(set.size());
    EXPECT_EQ(fake.wait_all(set, kLimitMs), WaitAllResult::failed);
  }
  // The switch fails even a set that was accepted above.
  fake.wait_all_fails = true;
  EXPECT_EQ(fake.wait_all(full, kLimitMs), WaitAllResult::failed);
  EXPECT_EQ(fake.monotonic_ms(), before);
  // Refused waits are logged too. Events 0 to 64 are the starts, 65 the full set, 66 the empty
  // set, and so 67 = 64 + 3 is the first refused one.
  EXPECT_EQ(fake.thread_events[kMaxWaitThreads + 3], "wait 65 threads 90500 ms");
}

struct TerminateCase {
  const char* name;
  ThreadScript script;
  bool terminates;
  WaitAllResult wait_after;
  // Nothing has two meanings here: the thread is still active ("refuses"), or it has ended but its
  // code can't be read ("unreadable").
  std::optional<unsigned long> code_after;
};

TEST(FakeThreadTest, TerminateAndExitCodeFollowTheScript) {
  ThreadScript refuses = scripted(Start::hang);
  refuses.terminate_fails = true;
  ThreadScript unreadable = scripted(Start::hang);
  unreadable.exit_code_unreadable = true;
  const TerminateCase cases[] = {
      {"hung", scripted(Start::hang), true, WaitAllResult::ended, 0},
      {"held", scripted(Start::held), true, WaitAllResult::ended, 0},
      {"refuses", refuses, false, WaitAllResult::timed_out, std::nullopt},
      {"unreadable", unreadable, true, WaitAllResult::ended, std::nullopt},
  };
  for (const TerminateCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.thread_script = [&c](std::size_t) { return c.script; };
    bool ran = false;
    auto thread = fake.start_thread([&ran] { return ran = true, 9ul; });
    EXPECT_EQ(thread->terminate(), c.terminates);
    EXPECT_EQ(thread->active(), !c.terminates);
    EXPECT_EQ(fake.wait_all({thread.get()}, 10), c.wait_after);
    EXPECT_EQ(thread->exit_code(), c.code_after);
    // Neither a terminated thread nor a hung one can be released, so the body has no way left to
    // run.
    EXPECT_FALSE(fake.release_thread(0));
    // Destroying the thread logs "close 0", so it must happen before the events are compared.
    thread.reset();
    EXPECT_FALSE(ran);
    const char* terminate = c.terminates ? "terminate 0" : "terminate 0 refused";
    EXPECT_THAT(fake.thread_events,
                ElementsAre("start 0", terminate, "wait 1 threads 10 ms", "close 0"));
  }
}

TEST(FakeClockTest, SleepsMoveTheClockToTheMillisecond) {
  FakePlatform fake;
  const long long start = fake.monotonic_ms();
  // Three sleeps of 400 ms make 1200, so the seconds move by one only if the milliseconds add up
  // across calls.
  for (int i = 0; i < 3; ++i) fake.sleep_ms(400);
  EXPECT_EQ(fake.monotonic_ms() - start, 1200);
  EXPECT_EQ(fake.now_seconds(), 1000000001);
  EXPECT_THAT(fake.sleeps, ElementsAre(400, 400, 400));
}

TEST(FakeCounterTest, AddsAnswerTheirScriptedStatus) {
  constexpr long kNoSuchCounter = 41;
  FakePlatform fake;
  fake.counters.add_status["\\Missing\\Counter"] = kNoSuchCounter;
  long status = -1;
  auto query = fake.open_counter_query(&status);
  ASSERT_EQ(status, 0);
  int first = -1;
  int missing = -1;
  int second = -1;
  EXPECT_EQ(query->add_counter("\\System\\A", &first), 0);
  // A failed add is recorded in added but takes no id: missing keeps its -1, and the next counter
  // gets 1, not 2.
  EXPECT_EQ(query->add_counter("\\Missing\\Counter", &missing), kNoSuchCounter);
  EXPECT_EQ(query->add_counter("\\System\\B", &second), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(missing, -1);
  EXPECT_EQ(second, 1);
  EXPECT_THAT(fake.counters.added, ElementsAre("\\System\\A", "\\Missing\\Counter", "\\System\\B"));

  long value = 0;
  query->collect();
  // The ids given out are 0 and 1, so 2 is the first invalid one. The answer is an error even
  // after a collect.
  EXPECT_EQ(query->read_long(2, &value), FakeCounters::kInvalidCounter);
}

// Round 0 is the baseline; the last scripted reading repeats; each query
// counts its own rounds.
TEST(FakeCounterTest, ReadsAnswerPerRoundOfEachQuery) {
  FakePlatform fake;
  // Three statuses for five collects: past the end of this list a collect answers 0, whereas the
  // last reading repeats.
  fake.counters.collect_status = {0, 0, 77};
  fake.counters.readings["\\C"] = {{1.0, 0}, {37.9, 0}, {0, 5}, {-2.5, 0}};
  long status = -1;
  auto query = fake.open_counter_query(&status);
  int id = -1;
  ASSERT_EQ(query->add_counter("\\C", &id), 0);
  int unscripted = -1;
  ASSERT_EQ(query->add_counter("\\Other", &unscripted), 0);

  long whole = 99;
  double fraction = 99;
  // Before the first collect there is no round to read, and the output variable keeps its 99.
  EXPECT_EQ(query->read_long(id, &whole), FakeCounters::kNoData);
  EXPECT_EQ(whole, 99);

  struct Round {
    long collect;
    long status;
    long whole;
    double fraction;
  };
  // In the third round the reading's status is 5, so both outputs keep 37 and 37.9 from the round
  // before. The long drops the fraction towards zero: 37.9 gives 37 and -2.5 gives -2, not -3.
  const Round rounds[] = {{0, 0, 1, 1.0}, {0, 0, 37, 37.9}, {77, 5, 37, 37.9},
                          {0, 0, -2, -2.5}, {0, 0, -2, -2.5}};
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.fraction);
    EXPECT_EQ(query->collect(), r.collect);
    EXPECT_EQ(query->read_long(id, &whole), r.status);
    EXPECT_EQ(query->read_double(id, &fraction), r.status);
    EXPECT_EQ(whole, r.whole);
    EXPECT_DOUBLE_EQ(fraction, r.fraction);
    double other = 99;
    // A counter without scripted readings reads as 0 with status 0, even in the round whose
    // collect fails.
    EXPECT_EQ(query->read_double(unscripted, &other), 0);
    EXPECT_EQ(other, 0);
  }

  // The first query is already at its last reading, -2.5; the new one starts again at 1.0. The
  // collects total covers both queries, 5 + 1.
  auto fresh = fake.open_counter_query(&status);
  ASSERT_EQ(fresh->add_counter("\\C", &id), 0);
  EXPECT_EQ(fresh->collect(), 0);
  EXPECT_EQ(fresh->read_long(id, &whole), 0);
  EXPECT_EQ(whole, 1);
  EXPECT_EQ(fake.counters.collects, 6);
}

// An expansion fits the buffer or asks for the size it needs; a failure
// leaves junk, as the system may.
TEST(FakeCounterTest, OpenAndExpandAnswerTheirScript) {
  FakePlatform fake;
  // A status, the paths of the first expansion, and the paths that join them after it.
  fake.counters.expansions["\\Disk(*)\\*"] = {0, {"\\Disk(C:)\\A", "\\Disk(D:)\\A"}, {"\\Disk(E:)\\A"}};
  fake.counters.expansions["\\Gone(*)\\*"] = {33, {"ignored"}, {}};
  // Each path ends with a null and one more null closes the list: 11 + 1 + 11 + 1 + 1 = 25
  // characters. The nulls are added as chars because one inside a literal would cut the string
  // short.
  const std::string list = std::string("\\Disk(C:)\\A") + '\0' + "\\Disk(D:)\\A" + '\0' + '\0';
  // One byte short, so the call must ask for 25 and leave the buffer as it was.
  std::vector<char> buffer(list.size() - 1, '?');
  std::size_t length = buffer.size();
  EXPECT_EQ(fake.expand_counter_path("\\Disk(*)\\*", buffer.data(), &length), kCounterMoreData);
  EXPECT_EQ(length, list.size());
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(buffer.size(), '?'));
  // The retry sees the disk that appeared meanwhile.
  buffer.assign(list.size(), '?');
  length = buffer.size();
  EXPECT_EQ(fake.expand_counter_path("\\Disk(*)\\*", buffer.data(), &length), kCounterMoreData);
  // The closing null is dropped before the third path is added: 24 + 11 + 2 = 37. The retry with
  // exactly the size asked for is therefore too small again, and a caller has to loop rather than
  // retry once.
  const std::string grown = list.substr(0, list.size() - 1) + "\\Disk(E:)\\A" + '\0' + '\0';
  EXPECT_EQ(length, grown.size());
  buffer.assign(100, '?');
  length = buffer.size();
  EXPECT_EQ(fake.expand_counter_path("\\Disk(*)\\*", buffer.data(), &length), 0);
  EXPECT_EQ(std::string(buffer.data(), grown.size()), grown);
  // The length goes in as the buffer's size and comes back changed, so it is set again before the
  // next call. The failing call after this leaves it at 100, as the recorded lengths show.
  length = buffer.size();
  EXPECT_EQ(fake.expand_counter_path("\\Gone(*)\\*", buffer.data(), &length), 33);
  // The buffer is overwritten although the call failed, so a caller must check the status before
  // reading it.
  EXPECT_EQ(buffer[0], 'X');
  EXPECT_EQ(fake.expand_counter_path("\\Unscripted(*)\\*", buffer.data(), &length), -1);
  EXPECT_THAT(fake.counters.expanded, ElementsAre("\\Disk(*)\\*", "\\Disk(*)\\*", "\\Disk(*)\\*",
                                                  "\\Gone(*)\\*", "\\Unscripted(*)\\*"));
  EXPECT_THAT(fake.counters.expand_lengths, ElementsAre(list.size() - 1, list.size(), 100, 100, 100));

  long status = 0;
  { auto query = fake.open_counter_query(&status); }
  fake.counters.open_status = 12;
  EXPECT_EQ(fake.open_counter_query(&status), nullptr);
  EXPECT_EQ(status, 12);
  // The refused open counts neither as opened nor as closed; the one close comes from the query
  // that left its scope above.
  EXPECT_EQ(fake.counters.opened, 1);
  EXPECT_EQ(fake.counters.closed, 1);
}

}  // namespace
}  // namespace orvex
