// SIGINT, SIGTERM and SIGHUP as console events on a thread of their own,
// and the status a signal's end leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/posix/posix_platform.h"
#include "test_children.h"

namespace orvex::posixtest {
namespace {

std::atomic<int> g_events{0};
std::atomic<ConsoleEvent> g_last_event{ConsoleEvent::other};
std::atomic<bool> g_on_test_thread{false};
std::thread::id g_test_thread;

bool record(ConsoleEvent event) {
  g_on_test_thread = std::this_thread::get_id() == g_test_thread;
  g_last_event = event;
  ++g_events;
  return true;
}

struct SignalCase {
  int signal;
  ConsoleEvent event;
};

TEST(PosixSignals, EachSignalReachesTheHandlerAsItsEventOnAnotherThread) {
  // The runner's platform took the mask before any thread; this one installs.
  g_test_thread = std::this_thread::get_id();
  ASSERT_TRUE(platform().install_console_handler(record));
  const SignalCase cases[] = {
      {SIGINT, ConsoleEvent::ctrl_c},
      {SIGTERM, ConsoleEvent::shutdown},
      {SIGHUP, ConsoleEvent::close},
  };
  for (const SignalCase& c : cases) {
    const int before = g_events.load();
    g_on_test_thread = true;
    ASSERT_EQ(kill(getpid(), c.signal), 0);
    ASSERT_TRUE(wait_until([&] { return g_events.load() > before; }, 5000)) << c.signal;
    EXPECT_EQ(g_last_event.load(), c.event) << c.signal;
    EXPECT_FALSE(g_on_test_thread.load()) << c.signal;
  }
}

struct EndCase {
  const char* handler;
  int signal;
  unsigned long status;
};

TEST(PosixSignals, TheEndOfAnInterruptedRunIs128PlusTheSignal) {
  PosixPlatform platform;
  TempFolder folder;
  // "end": the core's path ends with the Windows status, which becomes the
  // shell's; "refuse": nobody takes it and it ends us as its default would.
  const EndCase cases[] = {
      {"end", SIGINT, 130},    {"end", SIGTERM, 143},    {"end", SIGHUP, 129},
      {"refuse", SIGINT, 130}, {"refuse", SIGTERM, 143},
  };
  int round = 0;
  for (const EndCase& c : cases) {
    const std::string pid_file = folder.file("pid" + std::to_string(round++));
    ChildStart started = platform.start_child(
        child_command(std::string("await-signal ") + c.handler + " " + pid_file));
    ASSERT_TRUE(started.child);
    std::optional<pid_t> pid = wait_for_pid_file(pid_file);
    ASSERT_TRUE(pid);
    ASSERT_EQ(kill(*pid, c.signal), 0);
    if (started.child->wait(10000) != ChildProcess::Wait::ended) {
      platform.end_process_tree(started.child->pid());
      ADD_FAILURE() << c.handler << " " << c.signal << " did not end";
      continue;
    }
    EXPECT_EQ(started.child->exit_code(), std::optional<unsigned long>(c.status))
        << c.handler << " " << c.signal;
  }
}

}  // namespace
}  // namespace orvex::posixtest
