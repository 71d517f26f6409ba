#include "exec/process_runner.h"

#include "core/error_log.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using ::testing::HasSubstr;
using ::testing::Not;

class ProcessRunnerTest : public CoreTest {};

TEST_F(ProcessRunnerTest, StartsTheUnmaskedLineAndLogsTheMaskedOne) {
  settings().mask_pattern = "s3cret";
  testing::internal::CaptureStdout();
  RunOutcome outcome = run_process("rsh.exe c1 -l root:s3cret -n \" version \"\n");
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(outcome, RunOutcome::completed);
  ASSERT_EQ(fake().started.size(), 1u);
  // The line end is gone: cmd on Windows would stop there, Wine's echo it.
  EXPECT_EQ(fake().started[0], "rsh.exe c1 -l root:s3cret -n \" version \"");
  EXPECT_EQ(out, "");
  EXPECT_THAT(error_log(), HasSubstr(" : rsh.exe c1 -l root:****** -n \" version \" \r\n"));
  EXPECT_THAT(error_log(), Not(HasSubstr("s3cret")));
  EXPECT_EQ(fake().wait_limits, std::vector<unsigned long>{70000});
}

struct ExclusionCase {
  const char* name;
  std::vector<std::string> exclusions;
  std::string line;
  bool excluded;
};

class ExclusionTest : public CoreTest, public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(ExclusionTest, SubstringOfTheWholeLineExcludes) {
  const ExclusionCase& c = GetParam();
  settings().exclusions = c.exclusions;
  settings().exclude = 1;
  testing::internal::CaptureStdout();
  RunOutcome outcome = run_process(c.line);
  std::string out = testing::internal::GetCapturedStdout();
  if (c.excluded) {
    EXPECT_EQ(outcome, RunOutcome::excluded);
    EXPECT_TRUE(fake().started.empty());
    EXPECT_EQ(out, "Excluded: " + c.line + "\n");
    EXPECT_THAT(error_log(), HasSubstr(" : Command excluded: " + c.line + " \r\n"));
  } else {
    EXPECT_EQ(outcome, RunOutcome::completed);
    EXPECT_EQ(fake().started.size(), 1u);
    EXPECT_EQ(out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExclusionTest,
    ::testing::Values(
        ExclusionCase{"Command", {"snap"}, "cmd /C \"rsh.exe c1 -l root -n \" snap list \"\"", true},
        ExclusionCase{"ControllerName", {"c1"}, "rsh.exe c1 -l root -n \" mem_stats -b \"", true},
        ExclusionCase{"Login", {"root"}, "rsh.exe c1 -l root -n \" sysconfig \"", true},
        ExclusionCase{"CaseMatters", {"SNAP"}, "rsh.exe c1 -l root -n \" snap list \"", false},
        ExclusionCase{"SecondEntry", {"vol", "ifstat"}, "rsh.exe c1 -l root -n \" ifstat -a \"", true},
        ExclusionCase{"NoMatch", {"vol"}, "rsh.exe c1 -l root -n \" sysconfig \"", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessRunnerTest, ExcludedLineIsShownMasked) {
  settings().mask_pattern = "pw";
  settings().exclusions = {"c1"};
  testing::internal::CaptureStdout();
  run_process("rsh.exe c1 -l root:pw -n \" x \"");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Excluded: rsh.exe c1 -l root:** -n \" x \"\n");
}

TEST_F(ProcessRunnerTest, ChildThatCannotStartIsLoggedWithItsErrorCode) {
  fake().child_script = [](const std::string&) {
    FakePlatform::ChildScript script;
    script.start_fails = true;
    script.error = 2;
    return script;
  };
  testing::internal::CaptureStdout();
  RunOutcome outcome = run_process("nosuch.exe a");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(outcome, RunOutcome::not_started);
  EXPECT_THAT(error_log(),
              HasSubstr(" : ERROR (2): Failed to create process to execute command nosuch.exe a \r\n"));
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) {
    ++count;
  }
  return count;
}

// A start refused under load is tried again after a short back-off; only a
// child that never starts takes the failure path. Each refusal is logged.
TEST_F(ProcessRunnerTest, RefusedStartIsRetriedWithBackOff) {
  struct Case {
    int refusals;
    RunOutcome outcome;
    int starts;
    std::vector<unsigned long> sleeps;
  } cases[] = {
      {2, RunOutcome::completed, 3, {100, 300}},
      {9, RunOutcome::not_started, 4, {100, 300, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusals);
    test::write_file(process_state().error_log, "");
    fake().sleeps.clear();
    int attempts = 0;
    fake().child_script = [&](const std::string&) {
      FakePlatform::ChildScript script;
      script.start_fails = ++attempts <= c.refusals;
      script.error = 1359;
      return script;
    };
    EXPECT_EQ(run_process("rsh.exe c12 -l root -n \" license \""), c.outcome);
    EXPECT_EQ(attempts, c.starts);
    EXPECT_EQ(fake().sleeps, c.sleeps);
    EXPECT_EQ(count_of(error_log(), "ERROR (1359): Failed to create process to execute command "
                                    "rsh.exe c12 -l root -n \" license \""),
              std::min(c.refusals, c.starts));
  }
}

// Under load the interpreter may start but fail to start the client
// (status 9009). A controller's command is run again after the same
// back-off, and one whose client never started is not taken for done; a
// host command's 9009 is the host lacking the program, and stands.
TEST_F(ProcessRunnerTest, ClientTheInterpreterCouldNotStartIsRetriedForControllers) {
  ControllerRecord& c1 = add_controller("c1");
  struct Case {
    const ControllerRecord* controller;
    int unstarted;
    int starts;
    std::vector<unsigned long> sleeps;
    RunOutcome outcome;
    int logged;
  } cases[] = {
      {&c1, 1, 2, {100}, RunOutcome::completed, 1},
      {&c1, 9, 4, {100, 300, 1000}, RunOutcome::not_started, 4},
      {nullptr, 1, 1, {}, RunOutcome::completed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unstarted);
    test::write_file(process_state().error_log, "");
    fake().sleeps.clear();
    int attempts = 0;
    fake().child_script = [&](const std::string&) {
      FakePlatform::ChildScript script;
      script.exit_code = ++attempts <= c.unstarted ? 9009 : 0;
      return script;
    };
    EXPECT_EQ(run_process("cmd /C \"rsh.exe c1 -l root -n \" license \"\"", c.controller),
              c.outcome);
    EXPECT_EQ(attempts, c.starts);
    EXPECT_EQ(fake().sleeps, c.sleeps);
    EXPECT_EQ(count_of(error_log(), "ERROR (9009): Failed to create process to execute command "),
              c.logged);
  }
}

TEST_F(ProcessRunnerTest, TimedOutChildIsKilledWithItsTree) {
  settings().cmd_timeout = 0;  // -C 0: whatever has not ended at once
  fake().child_script = [](const std::string&) {
    FakePlatform::ChildScript script;
    script.outcome = ChildProcess::Wait::timed_out;
    return script;
  };
  testing::internal::CaptureStdout();
  RunOutcome outcome = run_process("rsh.exe c1 -l root -n \" hang \"");
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(outcome, RunOutcome::timed_out_killed);
  EXPECT_EQ(fake().wait_limits, std::vector<unsigned long>{0});
  EXPECT_EQ(out, "Killing process tree at PID: 4000...\n");
  EXPECT_EQ(fake().interpreted, std::vector<std::string>{"taskkill /PID 4000 /T /F"});
  EXPECT_THAT(error_log(), HasSubstr(" : Successfully killed process tree at root PID: 4000 \r\n"));
}

TEST_F(ProcessRunnerTest, TimeOutWarningIsADebugLine) {
  settings().debug = 1;
  fake().child_script = [](const std::string&) {
    FakePlatform::ChildScript script;
    script.outcome = ChildProcess::Wait::timed_out;
    return script;
  };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run_process("slow.exe");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "DEBUG: WARNING: Timed out on command: slow.exe. Terminating the command process...\n");
}

TEST_F(ProcessRunnerTest, UnkillableChildEndsTheRun) {
  fake().child_script = [](const std::string&) {
    FakePlatform::ChildScript script;
    script.outcome = ChildProcess::Wait::timed_out;
    script.survives_kill = true;
    return script;
  };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  RunOutcome outcome = run_process("stuck.exe");
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome, RunOutcome::kill_failed);
  EXPECT_THAT(err, HasSubstr("FATAL: Unable to kill process tree rooted at PID 4000 using Windows "
                             "command: 'taskkill'"));
  EXPECT_THAT(out, HasSubstr("FATAL (errno: "));
  EXPECT_THAT(error_log(), HasSubstr("Unable to kill command process stuck.exe"));
  // The run ends with the temp directory removed.
  MaybeEnd end = run_end_after(outcome);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 1);
  EXPECT_TRUE(end->remove_temp);
}

TEST_F(ProcessRunnerTest, CaptureCommandThatHangsIsKilledAtTheTimeOut) {
  fake().interpreter_child_outcome = ChildProcess::Wait::timed_out;
  testing::internal::CaptureStdout();
  RunOutcome outcome = shell_with_timeout("rsh.exe c1 -l root -n \" version \" > \"x\" 2> NUL");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(outcome, RunOutcome::timed_out_killed);
  EXPECT_THAT(out, HasSubstr("Killing process tree at PID: "));
  EXPECT_THAT(error_log(), HasSubstr("WARNING: Timed out on command: rsh.exe c1"));
}

TEST_F(ProcessRunnerTest, ShellStripsLineEndsAndDoesNotLog) {
  shell("echo Sleep: 2 \n");
  EXPECT_EQ(fake().interpreted, std::vector<std::string>{"echo Sleep: 2 "});
  EXPECT_EQ(error_log(), "");
}

TEST_F(ProcessRunnerTest, ErrorLogLinesAreStampedAndEndInCrLf) {
  fake().clock = 1237298709;
  log_error("first");
  log_error("%CommonProgramFiles%\\x %s %d");
  EXPECT_EQ(error_log(),
            "Tue Mar 17 14:05:09 GMT 2009 : first \r\n"
            "Tue Mar 17 14:05:09 GMT 2009 : %CommonProgramFiles%\\x %s %d \r\n");
}

TEST_F(ProcessRunnerTest, UnreadableClockIsReportedOncePerLine) {
  fake().clock = -1;
  log_error("hello");
  std::string log = error_log();
  const std::string notice = "ERROR: Cannot initialize GMT timestamping on HOST1";
  ASSERT_NE(log.find(notice), std::string::npos) << log;
  EXPECT_EQ(log.find(notice), log.rfind(notice)) << log;
  EXPECT_NE(log.find("hello \r\n"), std::string::npos);
}

}  // namespace
}  // namespace orvex
