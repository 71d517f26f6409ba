// The process runner with real children: what the error log and the process
// list show after each kind of command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "exec/process_runner.h"
#include "orvex/process_state.h"
#include "platform/platform.h"
#include "test_children.h"

namespace orvex {
namespace {

using wintest::child_command;
using wintest::StdoutCapture;
using wintest::TempFile;
using wintest::wait_until;

// Takes a fresh process list on every call, so wait_until can poll it until a pid disappears.
bool is_listed(unsigned long pid) {
  std::vector<ProcessEntry> all = platform().list_processes();
  return std::any_of(all.begin(), all.end(), [pid](const ProcessEntry& e) { return e.pid == pid; });
}

// GoogleTest builds a new fixture for each test, so each test starts from reset process state with
// a log file of its own.
class ProcessRunnerWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_process_state();
    // Set after the reset, so that the reset cannot undo it.
    process_state().error_log = log_.path();
  }
  // Runs before the fixture's members are destroyed, so the state is reset while log_ still
  // exists.
  void TearDown() override { reset_process_state(); }
  std::string log() const { return log_.contents(); }
  TempFile log_{"runner-error-log"};
};

TEST_F(ProcessRunnerWin32Test, EachKindOfCommand) {
  struct Case {
    const char* name;
    std::string line;
    RunOutcome outcome;
    std::string logged;  // a line the error log must hold
    std::string output;  // the child's output, when it runs
  };
  settings_to_set().exclusions = {"skip-me"};
  // The text to mask includes the switch and the trailing blank: "-l u:pw123 " is replaced, while
  // the bare pw123 earlier in the same command stays readable.
  settings_to_set().password_texts = {{"-l u:pw123 ", "-l u:******** "}};
  const Case cases[] = {
      {"ends", child_command("exit 0 child-ran"), RunOutcome::completed,
       child_command("exit 0 child-ran"), "child-ran"},
      {"cannot start", "orvex-no-such-program.exe x", RunOutcome::not_started,
       "ERROR (2): Failed to create process to execute command orvex-no-such-program.exe x", ""},
      {"excluded", child_command("exit 0 skip-me"), RunOutcome::excluded,
       "Command excluded: " + child_command("exit 0 skip-me"), ""},
      {"masked", child_command("exit 0 pw123 -l u:pw123 x"), RunOutcome::completed,
       child_command("exit 0 pw123 -l u:******** x"), "pw123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StdoutCapture capture;
    EXPECT_EQ(run_process(process_state().run_output, c.line), c.outcome);
    // The log grows across the cases, so each one searches for its own text; the " \r\n" ties the
    // match to the end of a line.
    EXPECT_NE(log().find(" : " + c.logged + " \r\n"), std::string::npos) << log();
    if (!c.output.empty()) {
      EXPECT_NE(capture.text().find(c.output), std::string::npos);
    }
    if (c.outcome == RunOutcome::excluded) {
      EXPECT_EQ(capture.text(), "");
    }
  }
  // Covers the lines of every case at once. The bare pw123 follows a blank, not "u:", so it does
  // not trip this check.
  EXPECT_EQ(log().find("u:pw123"), std::string::npos);
}

TEST_F(ProcessRunnerWin32Test, ChildOutlivingTheTimeOutIsKilledWithItsTree) {
  settings_to_set().cmd_timeout = 1000;
  TempFile pid_file("runner-grandchild");
  RunOutcome outcome = run_process(process_state().run_output,
                                   child_command("grandchild \"" + pid_file.path() + "\""));
  EXPECT_EQ(outcome, RunOutcome::timed_out_killed);
  EXPECT_NE(log().find(" : Successfully killed process tree at root PID: "), std::string::npos)
      << log();
  // A missing or empty file gives 0 here, and the assertion then stops the test before it polls
  // for a pid that was never reported.
  unsigned long grandchild = std::strtoul(pid_file.contents().c_str(), nullptr, 10);
  ASSERT_NE(grandchild, 0u);
  EXPECT_TRUE(wait_until([&] { return !is_listed(grandchild); }, 10000))
      << "grandchild " << grandchild << " survived";
  // Still listed only if the expectation above failed; ending it here spares the machine a process
  // that would sleep for two minutes.
  if (is_listed(grandchild)) platform().terminate_process(grandchild, 1);
}

TEST_F(ProcessRunnerWin32Test, CaptureThatHangsIsKilledAtTheTimeOut) {
  settings_to_set().cmd_timeout = 1000;
  TempFile out("runner-capture");
  // Not starting with a quote: the interpreter would strip it (captures start
  // with the client's name).
  RunOutcome outcome =
      shell_with_timeout(process_state().run_output, "type NUL > NUL & " + child_command("sleep") +
                                                         " > \"" + out.path() + "\" 2> NUL");
  EXPECT_EQ(outcome, RunOutcome::timed_out_killed);
  // The capture path logs a warning with the command, unlike the kill message checked in the
  // previous test.
  EXPECT_NE(log().find("WARNING: Timed out on command: "), std::string::npos) << log();
}

}  // namespace
}  // namespace orvex
