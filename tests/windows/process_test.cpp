// Child processes, the command interpreter and the host's process list,
// with real children (this binary in a child mode).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_children.h"

namespace orvex {
namespace {

using wintest::child_command;
using wintest::StdoutCapture;
using wintest::TempFile;
using wintest::wait_until;

// Upper limit for children that end by themselves. It is generous because a wait returns as soon
// as the child ends, so a passing test does not spend it.
constexpr unsigned long kEndsSoonMs = 20000;
// Limit for a process to disappear once it has been told to end.
constexpr unsigned long kGoneWithinMs = 10000;
// Exit status of taskkill when no process has the given pid.
constexpr int kTaskkillNotFound = 128;

bool is_listed(unsigned long pid) {
  std::vector<ProcessEntry> all = platform().list_processes();
  return std::any_of(all.begin(), all.end(), [pid](const ProcessEntry& e) { return e.pid == pid; });
}

std::string current_directory() {
  char cwd[MAX_PATH];
  // On success the return value is the length without the terminating null, so it can be used
  // directly as the string's length.
  DWORD length = GetCurrentDirectoryA(sizeof(cwd), cwd);
  return std::string(cwd, length);
}

// One child and what is expected of it. When start_error is not 0, the wait limit, the outcome and
// the output are not looked at.
struct ChildCase {
  const char* name;
  std::string command_line;
  unsigned long wait_ms;                  // limit given to wait()
  unsigned long start_error;              // 0: the child starts
  ChildProcess::Wait outcome;             // of the wait
  std::string output;                     // expected on our standard output
};

TEST(ChildProcessTest, StartsWaitsAndInherits) {
  // Set before any child starts, because a child receives a copy of the environment when it is
  // created.
  SetEnvironmentVariableA("ORVEX_CHILD_PROBE", "inherited value");
  const ChildCase cases[] = {
      {"ends, writing into our stdout", child_command("exit 7 hello-from-child"), kEndsSoonMs, 0,
       ChildProcess::Wait::ended, "hello-from-child"},
      {"sees our environment", child_command("print-env ORVEX_CHILD_PROBE"), kEndsSoonMs, 0,
       ChildProcess::Wait::ended, "inherited value"},
      {"runs in our directory", child_command("print-cwd"), kEndsSoonMs, 0,
       ChildProcess::Wait::ended, current_directory()},
      {"outlives its wait", child_command("sleep"), 300, 0, ChildProcess::Wait::timed_out, ""},
      {"cannot start", "orvex-no-such-program.exe --x", 0, ERROR_FILE_NOT_FOUND,
       ChildProcess::Wait::failed, ""},
  };
  for (const ChildCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Must exist before start_child, since the child inherits standard output as it is at that
    // moment.
    StdoutCapture capture;
    ChildStart start = platform().start_child(c.command_line);
    if (c.start_error != 0) {
      EXPECT_EQ(start.child, nullptr);
      EXPECT_EQ(start.error, c.start_error);
      continue;
    }
    ASSERT_NE(start.child, nullptr) << "error " << start.error;
    EXPECT_NE(start.child->pid(), 0ul);
    // For the sleeping child this wait is meant to run out after 300 ms. A time-out must leave the
    // child running, which still_active() then confirms.
    EXPECT_EQ(start.child->wait(c.wait_ms), c.outcome);
    const bool should_run = c.outcome == ChildProcess::Wait::timed_out;
    EXPECT_EQ(start.child->still_active(), should_run);
    if (should_run) {
      // Ends the sleeper, so that it does not outlive the test, and shows that a child can be
      // waited for again after a timed-out wait.
      EXPECT_TRUE(platform().terminate_process(start.child->pid(), 1));
      EXPECT_EQ(start.child->wait(kGoneWithinMs), ChildProcess::Wait::ended);
      EXPECT_FALSE(start.child->still_active());
    }
    // Read after the wait, when the child has finished writing. The comparison is exact, so stray
    // output fails too.
    EXPECT_EQ(capture.text(), c.output);
  }
}

// What kill_process_tree relies on: the interpreter runs taskkill (ours, on
// WINEPATH, under Wine), which ends the child and its grandchild.
TEST(ChildProcessTest, TaskkillThroughInterpreterEndsTheTree) {
  TempFile pid_file("grandchild");
  ChildStart start = platform().start_child(child_command("grandchild \"" + pid_file.path() + "\""));
  ASSERT_NE(start.child, nullptr) << "error " << start.error;
  unsigned long grandchild = 0;
  // The grandchild's pid arrives through the file. Until it is written strtoul gives 0, which is
  // not taken as a pid.
  ASSERT_TRUE(wait_until([&] { return std::strtoul(pid_file.contents().c_str(), nullptr, 10) != 0; },
                         kEndsSoonMs));
  grandchild = std::strtoul(pid_file.contents().c_str(), nullptr, 10);
  ASSERT_TRUE(is_listed(grandchild));
  // Shows that the child does not end by itself, so its end further down can be put down to
  // taskkill.
  EXPECT_EQ(start.child->wait(200), ChildProcess::Wait::timed_out);

  const std::string kill = "taskkill /PID " + std::to_string(start.child->pid()) + " /T /F >NUL";
  EXPECT_EQ(platform().run_interpreter(kill), 0);

  EXPECT_EQ(start.child->wait(kGoneWithinMs), ChildProcess::Wait::ended);
  EXPECT_FALSE(start.child->still_active());
  // The grandchild is not our child and there is no handle to wait on, so its end is seen by
  // polling the process list.
  EXPECT_TRUE(wait_until([&] { return !is_listed(grandchild); }, kGoneWithinMs))
      << "grandchild " << grandchild << " survived";
  if (is_listed(grandchild)) platform().terminate_process(grandchild, 1);
}

// The child asks for the end of the tree that it belongs to, so taskkill is itself inside the tree
// it must end. The child's exit code of 1 shows that it was terminated and did not simply finish.
TEST(ChildProcessTest, TaskkillEndsTheTreeItRunsIn) {
  ChildStart start = platform().start_child(child_command("kill-own-tree"));
  ASSERT_NE(start.child, nullptr);
  // A handle of our own: SYNCHRONIZE is needed for the wait and the query right for reading the
  // exit code.
  HANDLE watch = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                             start.child->pid());
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(WaitForSingleObject(watch, kEndsSoonMs), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(watch, &code));
  CloseHandle(watch);
  EXPECT_EQ(code, 1u) << "taskkill's termination code";
}

struct TaskkillCase {
  const char* name;
  const char* switches;   // after "taskkill", with %PID% for the sleeping child
  int status;             // of the interpreter
  bool child_survives;
};

// Each case starts a sleeping child and checks both the status and whether the child lives on. A
// refused command line, without /F or with an unknown switch, gives 1 and must not touch the
// child. An unknown pid gives 128.
TEST(ChildProcessTest, TaskkillStandInSwitches) {
  const TaskkillCase cases[] = {
      {"lower case, no tree", "/pid %PID% /f", 0, false},
      {"any order", "/F /T /PID %PID%", 0, false},
      {"not forced", "/PID %PID% /T", 1, true},
      {"unknown process", "/PID 4294967292 /T /F", kTaskkillNotFound, true},
      {"unknown switch", "/PID %PID% /Q /F", 1, true},
  };
  for (const TaskkillCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChildStart start = platform().start_child(child_command("sleep"));
    ASSERT_NE(start.child, nullptr);
    std::string line = std::string("taskkill ") + c.switches + " >NUL 2>NUL";
    std::string::size_type at = line.find("%PID%");
    // Replaces the five characters of %PID% before the interpreter sees the line. The case with
    // the fixed pid has no such mark and is left as it is, so its child survives.
    if (at != std::string::npos) line.replace(at, 5, std::to_string(start.child->pid()));
    EXPECT_EQ(platform().run_interpreter(line), c.status);
    // A survivor costs the full wait, so that limit is short; a child that must end gets a long
    // one, which is cut off as soon as it ends.
    EXPECT_EQ(start.child->wait(c.child_survives ? 200 : kGoneWithinMs),
              c.child_survives ? ChildProcess::Wait::timed_out : ChildProcess::Wait::ended);
    if (start.child->still_active()) platform().terminate_process(start.child->pid(), 1);
  }
}

// Looks for this process by pid and then compares the name, so another process with the same name
// cannot satisfy the test.
TEST(ProcessListTest, FindsOurselvesByBaseName) {
  std::vector<ProcessEntry> all = platform().list_processes();
  auto self = std::find_if(all.begin(), all.end(),
                           [](const ProcessEntry& e) { return e.pid == platform().own_pid(); });
  ASSERT_NE(self, all.end());
  EXPECT_EQ(self->base_name, wintest::self_base_name());
}

TEST(ProcessListTest, TerminateEndsAProcessWithTheGivenCode) {
  ChildStart start = platform().start_child(child_command("sleep"));
  ASSERT_NE(start.child, nullptr);
  const unsigned long pid = start.child->pid();
  // Shows that the list does contain the child while it runs.
  EXPECT_TRUE(is_listed(pid));
  // Our own handle keeps the exit code readable after the child is gone.
  HANDLE watch = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(watch, nullptr);
  EXPECT_TRUE(platform().terminate_process(pid, 42));
  EXPECT_EQ(WaitForSingleObject(watch, kGoneWithinMs), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(watch, &code));
  // 42 is the code passed to terminate_process, so finding it here shows that the argument reaches
  // the process and is not replaced by a fixed value.
  EXPECT_EQ(code, 42u);
  CloseHandle(watch);
  // A pid that belongs to no process must be reported as a failure.
  EXPECT_FALSE(platform().terminate_process(4294967292ul, 1));
}

}  // namespace
}  // namespace orvex
