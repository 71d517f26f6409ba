// The error log under many threads on a slow disk: one append at a time,
// every line kept, each thread's lines in its own order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/error_log.h"
#include "orvex/process_state.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::read_file;

// The message of every line of the log, in file order.
std::vector<std::string> messages(const std::string& log) {
  std::vector<std::string> result;
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find(" \r\n", at);
    if (end == std::string::npos) break;
    std::string line = log.substr(at, end - at);
    std::size_t colon = line.find(" : ");
    result.push_back(colon == std::string::npos ? line : line.substr(colon + 3));
    at = end + 3;
  }
  return result;
}

class ErrorLogTest : public test::CoreTest {
 protected:
  // The log's folder comes and goes, as a disk that refuses appends now and
  // then: while it is away every append retries, with real sleeps.
  void SetUp() override {
    test::CoreTest::SetUp();
    here_ = scratch_.file("logs");
    away_ = scratch_.file("away");
    std::filesystem::create_directory(here_);
    process_state().error_log = here_ + "/error.log";
    fake().sleep_effect = [this](unsigned long) {
      int now = ++inside_;
      int seen = most_inside_.load();
      while (now > seen && !most_inside_.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(retry_sleep_);
      --inside_;
    };
  }

  void flip_disk(bool available) {
    std::error_code ignored;
    if (available) {
      std::filesystem::rename(away_, here_, ignored);
    } else {
      std::filesystem::rename(here_, away_, ignored);
    }
  }

  std::string here_;
  std::string away_;
  std::chrono::milliseconds retry_sleep_{1};
  std::atomic<int> inside_{0};
  std::atomic<int> most_inside_{0};
};

TEST_F(ErrorLogTest, OneThreadAppendsAtATimeAndNoLineIsLost) {
  struct Case {
    const char* name;
    std::chrono::milliseconds patience;
    std::chrono::milliseconds retry_sleep;
  };
  const Case cases[] = {
      {"others wait for the writer", std::chrono::milliseconds(2000), std::chrono::milliseconds(1)},
      {"others leave their lines to the writer", std::chrono::milliseconds(1),
       std::chrono::milliseconds(4)},
  };
  constexpr int kThreads = 8;
  constexpr int kLines = 25;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(process_state().error_log.c_str());
    process_state().error_log_queue.patience = c.patience;
    retry_sleep_ = c.retry_sleep;
    most_inside_ = 0;

    std::atomic<bool> logging{true};
    std::thread disk([&] {
      for (bool available = false; logging.load(); available = !available) {
        flip_disk(available);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
      flip_disk(true);
    });
    std::vector<std::thread> loggers;
    for (int t = 0; t < kThreads; ++t) {
      loggers.emplace_back([t] {
        for (int k = 0; k < kLines; ++k) {
          log_error(test::run_sink(), "T" + std::to_string(t) + " L" + std::to_string(100 + k));
        }
      });
    }
    for (std::thread& logger : loggers) logger.join();
    logging = false;
    disk.join();
    EXPECT_TRUE(flush_error_log());

    EXPECT_EQ(most_inside_.load(), 1) << "appends overlapped";
    std::vector<std::string> got = messages(read_file(process_state().error_log));
    std::map<std::string, std::vector<std::string>> by_thread;
    for (const std::string& line : got) by_thread[line.substr(0, line.find(' '))].push_back(line);
    ASSERT_EQ(by_thread.size(), static_cast<std::size_t>(kThreads));
    for (auto& [thread, lines] : by_thread) {
      std::vector<std::string> expected;
      for (int k = 0; k < kLines; ++k) expected.push_back(thread + " L" + std::to_string(100 + k));
      EXPECT_EQ(lines, expected) << thread;
    }
  }
}

// Lines the log refuses wait, and come in the order they were logged, ahead
// of the first line the log takes again.
TEST_F(ErrorLogTest, LinesWaitWhileTheLogRefusesThemAndArriveInOrder) {
  flip_disk(false);
  for (const char* line : {"first", "second", "third"}) log_error(test::run_sink(), line);
  EXPECT_FALSE(flush_error_log());
  flip_disk(true);
  EXPECT_FALSE(std::filesystem::exists(process_state().error_log));
  log_error(test::run_sink(), "fourth");
  EXPECT_EQ(messages(read_file(process_state().error_log)),
            (std::vector<std::string>{"first", "second", "third", "fourth"}));
  EXPECT_TRUE(flush_error_log());
}

// A writer ended in the middle of its append never lets go: the next
// thread takes over once the append has lasted longer than any can.
TEST_F(ErrorLogTest, AWriterEndedInItsAppendIsTakenOver) {
  ErrorLogQueue& queue = process_state().error_log_queue;
  queue.patience = std::chrono::milliseconds(1);
  queue.abandoned_after = std::chrono::milliseconds(50);
  {
    std::lock_guard<std::mutex> hold(queue.mutex);
    queue.writing = true;
    queue.writer = 7;
    queue.lines.push_back("stamp : left by the ended writer \r\n");
    queue.batch_started_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
  }
  log_error(test::run_sink(), "soon after");
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  log_error(test::run_sink(), "later");
  EXPECT_EQ(messages(read_file(process_state().error_log)),
            (std::vector<std::string>{"left by the ended writer", "soon after", "later"}));
  EXPECT_TRUE(flush_error_log());
}

// A file system that takes only part of an append (here a file size limit,
// as a full disk does): the log keeps no piece of the line, the refusal is
// said once with the system's reason and named among the run's losses, and
// the refused lines arrive whole and in order once there is room.
TEST_F(ErrorLogTest, RefusedAppendLeavesNoPieceAndIsSaidOnce) {
  log_error(test::run_sink(), "first");
  const std::string first = read_file(process_state().error_log);
  struct rlimit was;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  struct rlimit small = was;
  // The limit holds for every file, the capture of standard error too.
  small.rlim_cur = first.size() + 80;
  const std::string second = "second, " + std::string(100, 'x');
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  log_error(test::run_sink(), second);
  log_error(test::run_sink(), "third");
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string log_then = read_file(process_state().error_log);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &was), 0);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(log_then, first);
  EXPECT_EQ(err, "ERROR: The error log could not be written: " + std::string(std::strerror(EFBIG)) +
                     "\n");
  ASSERT_EQ(process_state().tally.losses.items().size(), 1u);
  EXPECT_THAT(process_state().tally.losses.items()[0], ::testing::StartsWith("error.log: "));
  EXPECT_TRUE(flush_error_log());
  EXPECT_EQ(messages(read_file(process_state().error_log)),
            (std::vector<std::string>{"first", second, "third"}));
}

}  // namespace
}  // namespace orvex
