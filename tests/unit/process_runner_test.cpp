/*
 * Tests how commands are run: started, logged with passwords masked, limited in time, retried,
 * killed and judged by their exit status. The fake platform stands in for the operating system:
 * child_script decides the fate of started children, interpreter_script and
 * interpreter_child_outcome that of lines given to the interpreter, and the fake records starts,
 * waits and sleeps. A test sets the scripts and settings first, runs one or more commands, then
 * compares the outcome with those records, the captured streams and the error log. Settings, tally
 * and log are shared process state, so tests that loop over cases clear what they count between
 * passes.
 */
#include "exec/process_runner.h"

#include "core/error_log.h"
#include "core/main_thread_gate.h"
#include "core/shell_dialect.h"
#include "core/thread_role.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class ProcessRunnerTest : public CoreTest {};

TEST_F(ProcessRunnerTest, StartsTheUnmaskedLineAndLogsTheMaskedOne) {
  // Each pair holds a text to hide and what is shown for it. The option before the login and the
  // space after it belong to the text, so the same letters elsewhere in a line do not match.
  settings_to_set().password_texts = {{"-l root:s3cret ", "-l root:******** "}};
  testing::internal::CaptureStdout();
  RunOutcome outcome =
      run_process(test::run_sink(), "rsh.exe c1 -l root:s3cret -n \" version \"\n");
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(outcome, RunOutcome::completed);
  ASSERT_EQ(fake().started.size(), 1u);
  // The line end is gone: cmd on Windows would stop there, Wine's echo it.
  EXPECT_EQ(fake().started[0], "rsh.exe c1 -l root:s3cret -n \" version \"");
  EXPECT_EQ(out, "");
  EXPECT_THAT(error_log(), HasSubstr(" : rsh.exe c1 -l root:******** -n \" version \" \r\n"));
  EXPECT_THAT(error_log(), Not(HasSubstr("s3cret")));
  // This test sets no time-out, so the single wait shows the default of 70000 ms.
  EXPECT_EQ(fake().wait_limits, std::vector<unsigned long>{70000});
}

struct ExclusionCase {
  const char* name;
  std::vector<std::string> exclusions;
  std::string line;
  bool excluded;
};
void PrintTo(const ExclusionCase& c, std::ostream* os) { *os << c.name; }

// CoreTest is already a GoogleTest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ExclusionTest : public CoreTest, public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(ExclusionTest, SubstringOfTheWholeLineExcludes) {
  const ExclusionCase& c = GetParam();
  settings_to_set().exclusions = c.exclusions;
  settings_to_set().exclude = 1;
  testing::internal::CaptureStdout();
  RunOutcome outcome = run_process(test::run_sink(), c.line);
  std::string out = testing::internal::GetCapturedStdout();
  if (c.excluded) {
    EXPECT_EQ(outcome, RunOutcome::excluded);
    // An excluded line must not reach the platform at all; the outcome alone would not prove that.
    EXPECT_TRUE(fake().started.empty());
    EXPECT_EQ(out, "Excluded: " + c.line + "\n");
    EXPECT_THAT(error_log(), HasSubstr(" : Command excluded: " + c.line + " \r\n"));
  } else {
    EXPECT_EQ(outcome, RunOutcome::completed);
    EXPECT_EQ(fake().started.size(), 1u);
    EXPECT_EQ(out, "");
  }
}

// An entry matches anywhere in the line, the wrapping included: c1 excludes whatever names that
// controller, and root whatever carries that login. Case counts, and one matching entry of several
// is enough, as ifstat shows after vol has failed to match.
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
  settings_to_set().password_texts = {{"-l root:pw ", "-l root:******** "}};
  // The list alone is enough to exclude; unlike ExclusionTest, this test does not set exclude.
  settings_to_set().exclusions = {"c1"};
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_process(test::run_sink(), "rsh.exe c1 -l root:pw -n \" x \""),
            RunOutcome::excluded);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Excluded: rsh.exe c1 -l root:******** -n \" x \"\n");
}

TEST_F(ProcessRunnerTest, ChildThatCannotStartIsLoggedWithItsErrorCode) {
  // The fake asks this function about a start and acts on the script it returns: here the start
  // fails and 2 is the system's error code, which must show up in the log line.
  fake().child_script = [](const std::string&) {
    FakePlatform::ChildScript script;
    script.start_fails = true;
    script.error = 2;
    return script;
  };
  testing::internal::CaptureStdout();
  RunOutcome outcome = run_process(test::run_sink(), "nosuch.exe a");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(outcome, RunOutcome::not_started);
  EXPECT_THAT(error_log(),
              HasSubstr(" : ERROR (2): Failed to create process to execute command nosuch.exe a \r\n"));
}

// Counts occurrences that do not overlap, because the search goes on behind each match: "aa" is
// found twice in "aaaa". The part must not be empty, or the position would never move on.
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
  // Two refusals cost two pauses, and the third start succeeds. With nine the runner gives up
  // after its fourth start, having paused 100, 300 and 1000 ms; no pause follows the last failure.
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
    // The log and the sleeps add up over the whole test, so both are emptied to count this case
    // alone.
    test::write_file(process_state().error_log, "");
    fake().sleeps.clear();
    int attempts = 0;
    fake().child_script = [&](const std::string&) {
      FakePlatform::ChildScript script;
      // attempts is raised before it is compared: with two refusals, starts 1 and 2 fail and start
      // 3 succeeds. The lambda refers to locals of this pass, so it must not be called after the
      // pass ends.
      script.start_fails = ++attempts <= c.refusals;
      script.error = 1359;
      return script;
    };
    EXPECT_EQ(run_process(test::run_sink(), "rsh.exe c12 -l root -n \" license \""), c.outcome);
    EXPECT_EQ(attempts, c.starts);
    EXPECT_EQ(fake().sleeps, c.sleeps);
    // Each failed start leaves one line, but there are no more lines than starts: min(2, 3) is 2
    // and min(9, 4) is 4.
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
    // Null marks a host command, which gets no retry for status 9009.
    const ControllerRecord* controller;
    int unstarted;
    int starts;
    std::vector<unsigned long> sleeps;
    RunOutcome outcome;
    int logged;
    int not_started;  // what the run's summary counts
  } cases[] = {
      {&c1, 1, 2, {100}, RunOutcome::completed, 1, 0},
      {&c1, 9, 4, {100, 300, 1000}, RunOutcome::not_started, 4, 1},
      {nullptr, 1, 1, {}, RunOutcome::completed, 0, 0},
  };
  RunTally& tally = process_state().tally;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unstarted);
    test::write_file(process_state().error_log, "");
    fake().sleeps.clear();
    // The counters live in the process state and would carry the previous case's failure into this
    // one.
    tally.commands_failed = 0;
    tally.commands_timed_out = 0;
    int attempts = 0;
    fake().child_script = [&](const std::string&) {
      FakePlatform::ChildScript script;
      // The child itself starts without error here; only its exit status tells that the
      // interpreter found no client. With one such attempt the statuses are 9009, then 0.
      script.exit_code = ++attempts <= c.unstarted ? 9009 : 0;
      return script;
    };
    EXPECT_EQ(run_process(test::run_sink(), "cmd /C \"rsh.exe c1 -l root -n \" license \"\"",
                          c.controller),
              c.outcome);
    EXPECT_EQ(attempts, c.starts);
    EXPECT_EQ(fake().sleeps, c.sleeps);
    EXPECT_EQ(count_of(error_log(), "ERROR (9009): Failed to create process to execute command "),
              c.logged);
    // The tally counts commands, not attempts: four failed attempts leave four log lines but add 1
    // here.
    EXPECT_EQ(tally.commands_failed, c.not_started);
    EXPECT_EQ(tally.commands_timed_out, 0);
  }
}

TEST_F(ProcessRunnerTest, TimedOutChildIsKilledWithItsTree) {
  settings_to_set().cmd_timeout = 0;  // -C 0: whatever has not ended at once
  fake().child_script = [](const std::string&) {
    FakePlatform::ChildScript script;
    script.outcome = ChildProcess::Wait::timed_out;
    return script;
  };
  testing::internal::CaptureStdout();
  RunOutcome outcome = run_process(test::run_sink(), "rsh.exe c1 -l root -n \" hang \"");
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(outcome, RunOutcome::timed_out_killed);
  EXPECT_EQ(fake().wait_limits, std::vector<unsigned long>{0});
  EXPECT_EQ(out, "Killing process tree at PID: 4000...\n");
  // The kill goes through the interpreter and not through a started child. 4000 is the process ID
  // the fake gave the child; /T takes in the processes below it and /F forces the end.
  EXPECT_EQ(fake().interpreted, std::vector<std::string>{"taskkill /PID 4000 /T /F"});
  EXPECT_THAT(error_log(), HasSubstr(" : Successfully killed process tree at root PID: 4000 \r\n"));
}

// Under sh the tree is the child's process group, its streams' null device
// /dev/null, and the failure names the command it used.
TEST_F(ProcessRunnerTest, ShEndsTheChildsGroupAndSaysSo) {
  // The dialect is process-wide, so it is set back below before the first ASSERT, which could
  // leave the test early and hand sh to the tests that follow.
  install_dialect(sh_dialect());
  fake().child_script = [](const std::string&) {
    FakePlatform::ChildScript script;
    script.outcome = ChildProcess::Wait::timed_out;
    script.survives_kill = true;
    return script;
  };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  RunOutcome outcome = run_process(test::run_sink(), "rsh c1 -l root -n ' hang '");
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  // The same child script still holds, so this child times out as well and there is no exit status
  // to return.
  EXPECT_EQ(run_for_status(test::run_sink(), "plink -shareexists c1"), std::nullopt);
  install_dialect(cmd_dialect());
  EXPECT_EQ(outcome, RunOutcome::kill_failed);
  ASSERT_FALSE(fake().interpreted.empty());
  // A negative number makes kill address the process group instead of one process, and -- keeps
  // -4000 from being read as an option.
  EXPECT_EQ(fake().interpreted[0], "kill -s KILL -- -4000");
  EXPECT_THAT(err, HasSubstr("FATAL: Unable to kill process tree rooted at PID 4000 using command: "
                             "'kill -s KILL'\n"));
  ASSERT_FALSE(fake().started_streams.empty());
  // The last start is the child of run_for_status; both of its streams must go to the null device
  // that sh knows, not to NUL.
  EXPECT_EQ(fake().started_streams.back().output_file, "/dev/null");
  EXPECT_EQ(fake().started_streams.back().error_file, "/dev/null");
}

TEST_F(ProcessRunnerTest, TimeOutWarningIsADebugLine) {
  settings_to_set().debug = 1;
  fake().child_script = [](const std::string&) {
    FakePlatform::ChildScript script;
    script.outcome = ChildProcess::Wait::timed_out;
    return script;
  };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_process(test::run_sink(), "slow.exe"), RunOutcome::timed_out_killed);
  testing::internal::GetCapturedStdout();
  // Comparing the whole capture also shows that a kill that succeeds adds nothing to standard
  // error.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "DEBUG: WARNING: Timed out on command: slow.exe. Terminating the command process...\n");
}

TEST_F(ProcessRunnerTest, UnkillableChildEndsTheRun) {
  fake().child_script = [](const std::string&) {
    FakePlatform::ChildScript script;
    script.outcome = ChildProcess::Wait::timed_out;
    // The kill command is issued but the child stays alive, which sets kill_failed apart from
    // timed_out_killed.
    script.survives_kill = true;
    return script;
  };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  RunOutcome outcome = run_process(test::run_sink(), "stuck.exe");
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome, RunOutcome::kill_failed);
  EXPECT_THAT(err, HasSubstr("FATAL: Unable to kill process tree rooted at PID 4000 using Windows "
                             "command: 'taskkill'"));
  // The errno value depends on what ran before, so only the text in front of it is compared.
  EXPECT_THAT(out, HasSubstr("FATAL (errno: "));
  EXPECT_THAT(error_log(), HasSubstr("Unable to kill command process stuck.exe"));
  // The run ends with the temp directory removed.
  MaybeEnd end = run_end_after(outcome);
  // run_end_after turns this outcome into an end of the run. A child that was killed after its
  // time-out gives none, as ShellWithinAGrowingLimitWaitsItAndGoesOnAfterTheKill checks.
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 1);
  EXPECT_TRUE(end->remove_temp);
}

TEST_F(ProcessRunnerTest, CaptureCommandThatHangsIsKilledAtTheTimeOut) {
  // Sets the fate of a line run by the interpreter; child_script covers the children that
  // run_process starts.
  fake().interpreter_child_outcome = ChildProcess::Wait::timed_out;
  testing::internal::CaptureStdout();
  RunOutcome outcome =
      shell_with_timeout(test::run_sink(), "rsh.exe c1 -l root -n \" version \" > \"x\" 2> NUL");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(outcome, RunOutcome::timed_out_killed);
  EXPECT_THAT(out, HasSubstr("Killing process tree at PID: "));
  // The time-out is logged without the debug setting, which only governs the line on standard
  // error.
  EXPECT_THAT(error_log(), HasSubstr("WARNING: Timed out on command: rsh.exe c1"));
}

struct LimitCase {
  const char* name;
  int cmd_timeout;  // milliseconds
  int minutes;      // -t
  CommandLimit kind;
  unsigned long expected_ms;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// command_limit_ms gets its settings as an argument, so these cases need neither the fake platform
// nor the process state.
class CommandLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(CommandLimitTest, CopiesThatGrowWithTheRunWaitLonger) {
  const LimitCase& c = GetParam();
  RunSettings run;
  run.cmd_timeout = c.cmd_timeout;
  run.time = c.minutes;
  EXPECT_EQ(command_limit_ms(c.kind, run), c.expected_ms);
}

// The copy cases fit twice the time-out plus 10000 ms for each minute of -t: 2 * 70000 + 2 * 10000
// = 160000, and 2 * 5000 + 10000 = 20000. A negative time-out becomes 0 and not a huge unsigned
// number. The last case would exceed 32 bits and is held at 0x7fffffff, below the value 0xffffffff
// that Windows takes as waiting for ever.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CommandLimitTest,
    ::testing::Values(
        LimitCase{"OrdinaryIsTheTimeOut", 70000, 2, CommandLimit::ordinary, 70000},
        LimitCase{"OrdinaryIgnoresThePeriod", 5000, 60, CommandLimit::ordinary, 5000},
        LimitCase{"CopyDefaults", 70000, 2, CommandLimit::growing_copy, 160000},
        LimitCase{"CopyShortTimeOut", 5000, 1, CommandLimit::growing_copy, 20000},
        LimitCase{"CopyZeroTimeOutStillGetsThePeriod", 0, 3, CommandLimit::growing_copy, 30000},
        LimitCase{"NegativeTimeOutIsNone", -5, 1, CommandLimit::ordinary, 0},
        LimitCase{"HugeValuesStayBelowForEver", 2147483647, 1000000, CommandLimit::growing_copy,
                  0x7ffffffful}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessRunnerTest, ShellWithinAGrowingLimitWaitsItAndGoesOnAfterTheKill) {
  settings_to_set().cmd_timeout = 5000;
  settings_to_set().time = 1;
  fake().interpreter_child_outcome = ChildProcess::Wait::timed_out;
  testing::internal::CaptureStdout();
  RunOutcome outcome =
      shell_within(test::run_sink(), "rsh.exe c1 -l root -n \" rdfile /gmon.out \" > x",
                   CommandLimit::growing_copy);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(outcome, RunOutcome::timed_out_killed);
  // A killed copy costs its own data only; no end comes back, so the run continues.
  EXPECT_FALSE(run_end_after(outcome).has_value());
  // 2 * 5000 ms for the time-out plus 10000 ms for the one minute of the run.
  EXPECT_EQ(fake().wait_limits, std::vector<unsigned long>{20000});
  EXPECT_THAT(out, HasSubstr("Killing process tree at PID: "));
  EXPECT_THAT(error_log(), HasSubstr("WARNING: Timed out on command: rsh.exe c1 -l root -n \" rdfile /gmon.out"));
  EXPECT_THAT(error_log(), HasSubstr("Successfully killed process tree at root PID: "));
}

// After a Ctrl-C the handler's controller commands share one limit, the
// longest one: what is left of it caps each wait, and once it is spent no
// controller command starts. Host commands (the error log's copy among them)
// keep their own limit.
TEST_F(ProcessRunnerTest, AfterACtrlCControllerCommandsShareTheLongestLimit) {
  settings_to_set().cmd_timeout = 5000;
  settings_to_set().time = 1;  // the longest limit: 20 seconds
  ControllerRecord c1;
  c1.name = "c1";
  const std::string command = "rsh.exe c1 -l root -n \" uptime \"";
  const std::string copy = "rsh.exe c1 -l root -n \" rdfile /gmon.out \" > x";
  testing::internal::CaptureStdout();
  begin_interruption_limit();
  // The whole 20 seconds are left, so the command's own limit of 5000 ms is the smaller one and
  // applies.
  EXPECT_EQ(run_process(test::run_sink(), command, &c1), RunOutcome::completed);
  // The fake clock counts seconds: 17 of the 20 are gone, and 3000 ms remain for whatever comes
  // next.
  fake().clock += 17;
  begin_interruption_limit();  // a second Ctrl-C does not move it on
  EXPECT_EQ(shell_within(test::run_sink(), copy, CommandLimit::growing_copy, &c1),
            RunOutcome::completed);
  // The clock has not moved since the copy, so the same 3000 ms are left and cap the ordinary 5000
  // as well.
  EXPECT_EQ(run_process(test::run_sink(), command, &c1), RunOutcome::completed);
  EXPECT_EQ(fake().wait_limits, (std::vector<unsigned long>{5000, 3000, 3000}));
  // This uses up the last 3 seconds, so the shared limit is now exactly spent.
  fake().clock += 3;
  // Adds up both records, since run_process starts a child while shell_within goes through the
  // interpreter; a start by either way would change the sum.
  const std::size_t started = fake().started.size() + fake().interpreted.size();
  // The outcome is that of a killed command although nothing was started, so callers treat both
  // alike. The log tells them apart with its "Not run" line, and no "Killing" line is printed.
  EXPECT_EQ(run_process(test::run_sink(), command, &c1), RunOutcome::timed_out_killed);
  EXPECT_EQ(shell_within(test::run_sink(), copy, CommandLimit::growing_copy, &c1),
            RunOutcome::timed_out_killed);
  EXPECT_EQ(fake().started.size() + fake().interpreted.size(), started);
  // No controller is passed, so this counts as a host command and waits its full 5000 ms even
  // though the shared limit is spent.
  EXPECT_EQ(run_process(test::run_sink(), "cmd /C \"type error.log\""), RunOutcome::completed);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(fake().wait_limits, (std::vector<unsigned long>{5000, 3000, 3000, 5000}));
  EXPECT_EQ(count_of(error_log(), "WARNING: Not run, the interrupted run's time is up: rsh.exe c1 "), 2);
  EXPECT_THAT(out, Not(HasSubstr("Killing")));
}

// The gate of this test notes each pass among the interpreter's lines.
std::vector<std::string>* g_gate_events = nullptr;
// Returning false lets the command go ahead, as the completed outcome in the test below shows. The
// null check covers a pass while no test is listening.
bool noting_gate(const CommandSink&) {
  if (g_gate_events != nullptr) g_gate_events->push_back("gate");
  return false;
}

// A command that a Ctrl-C ended must not let the main thread read or report
// what it left: the gate is passed again once the command is over.
TEST_F(ProcessRunnerTest, ShellWithinPassesTheGateBeforeAndAfterTheCommand) {
  std::vector<std::string> events;
  g_gate_events = &events;
  install_gate(noting_gate);
  // The interpreter writes into the same list as the gate, so the list shows the order of the
  // passes around the command and not just their number.
  fake().interpreter_script = [&](const std::string& line) {
    events.push_back(line);
    return 0;
  };
  EXPECT_EQ(shell_within(test::run_sink(), "rsh.exe c1 -l root -n \" rdfile /gmon.out \" > x",
                         CommandLimit::growing_copy),
            RunOutcome::completed);
  // The gate and the pointer are process-wide while events is local, so both are reset before the
  // list goes out of scope.
  install_gate(nullptr);
  g_gate_events = nullptr;
  // Before the command, again in the start's own step, and after it.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "gate", "gate", "rsh.exe c1 -l root -n \" rdfile /gmon.out \" > x", "gate"}));
}

TEST_F(ProcessRunnerTest, ShellStripsLineEndsAndDoesNotLog) {
  shell(test::run_sink(), "echo Sleep: 2 \n");
  // Only the line end is cut; the space before it is part of the command and stays.
  EXPECT_EQ(fake().interpreted, std::vector<std::string>{"echo Sleep: 2 "});
  EXPECT_EQ(error_log(), "");
}

TEST_F(ProcessRunnerTest, ErrorLogLinesAreStampedAndEndInCrLf) {
  fake().clock = 1237298709;
  log_error(test::run_sink(), "first");
  // The message must reach the log as it stands: percent signs are neither taken as format
  // directives nor expanded as a variable.
  log_error(test::run_sink(), "%CommonProgramFiles%\\x %s %d");
  EXPECT_EQ(error_log(),
            "Tue Mar 17 14:05:09 GMT 2009 : first \r\n"
            "Tue Mar 17 14:05:09 GMT 2009 : %CommonProgramFiles%\\x %s %d \r\n");
}

TEST_F(ProcessRunnerTest, UnreadableClockIsReportedOncePerLine) {
  // -1 is what the C library's time returns when it cannot tell the time.
  fake().clock = -1;
  log_error(test::run_sink(), "hello");
  std::string log = error_log();
  const std::string notice = "ERROR: Cannot initialize GMT timestamping on HOST1";
  ASSERT_NE(log.find(notice), std::string::npos) << log;
  // The first and the last match are the same place, so the notice stands there once.
  EXPECT_EQ(log.find(notice), log.rfind(notice)) << log;
  // A failed time stamp must not cost the message itself.
  EXPECT_NE(log.find("hello \r\n"), std::string::npos);
}

// A controller command whose client something else ended (status 1, as
// taskkill /F and kill_all give it) loses what it would have written: named
// once in the error log and once for the summary. Its own failures, host
// commands and the ends this run made itself are no such loss.
TEST_F(ProcessRunnerTest, AClientEndedFromOutsideIsNamedAsDataLost) {
  // This has to be the exact start of the remote part of the line, password included:
  // command_in_line uses the prefix to find the command that names the loss.
  const std::string prefix = "rsh.exe c1 -l root:s3cret -n ";
  const std::string line =
      "cmd /C \"rsh.exe c1 -l root:s3cret -n \" sysconfig -av \" 2>>C:\\T\\error.log\"";
  const std::string shown =
      "cmd /C \"rsh.exe c1 -l root:******** -n \" sysconfig -av \" 2>>C:\\T\\error.log\"";
  // Both ways of running a command must recognise the loss: a started child reports its status
  // through child_script, the interpreter through interpreter_script.
  enum class Via { process, shell_within };
  struct Case {
    const char* name;
    Via via;
    bool controller;
    unsigned long status;
    bool timed_out;
    bool handler_owns_main;
    bool reached;  // the connection check has passed
    // True only when status 1 meets a controller command on a reached controller, with neither a
    // time-out nor the Ctrl-C handler behind it; the other rows each break one of these
    // conditions.
    bool lost;
  } cases[] = {
      {"ended client", Via::process, true, 1, false, false, true, true},
      {"ended capture", Via::shell_within, true, 1, false, false, true, true},
      {"finished", Via::process, true, 0, false, false, true, false},
      {"client's own failure", Via::process, true, 2, false, false, true, false},
      {"host command", Via::process, false, 1, false, false, true, false},
      {"ended at its time-out", Via::process, true, 1, true, false, true, false},
      {"ended by the Ctrl-C handler", Via::process, true, 1, false, true, true, false},
      // A controller out of reach is the probe's to report.
      {"the connection check", Via::shell_within, true, 1, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp is called by hand because GoogleTest runs it once per test, not once per case. Without
    // the reset, a loss or a controller record of an earlier case would still be there.
    reset_process_state();
    SetUp();
    test::write_file(process_state().error_log, "");
    ControllerRecord& c1 = add_controller("c1");
    c1.remote_prefix = prefix;
    c1.reached = c.reached;
    settings_to_set().password_texts = {{"-l root:s3cret ", "-l root:******** "}};
    // The runner can tell that the handler displaced the main thread only if this thread counts as
    // main. The mark is taken back after the command so that it does not leak into the next case.
    mark_main_thread(c.handler_owns_main);
    fake().child_script = [&](const std::string&) {
      FakePlatform::ChildScript script;
      script.exit_code = c.status;
      if (c.timed_out) script.outcome = ChildProcess::Wait::timed_out;
      // The handler takes the run over while the command runs.
      if (c.handler_owns_main) script.effect = [] { process_state().handler_running = true; };
      return script;
    };
    fake().interpreter_script = [&](const std::string& run) {
      // taskkill has to succeed even when the client's status is 1; otherwise the timed-out case
      // would end as kill_failed instead of timed_out_killed.
      return run.find("taskkill") == std::string::npos ? static_cast<int>(c.status) : 0;
    };
    const ControllerRecord* record = c.controller ? &test::current_record() : nullptr;
    testing::internal::CaptureStdout();
    const RunOutcome outcome = c.via == Via::process ? run_process(test::run_sink(), line, record)
                                                     : shell_within(test::run_sink(), line,
                                                                    CommandLimit::ordinary, record);
    testing::internal::GetCapturedStdout();
    // A lost command still counts as completed: the outcome does not show the loss, only the tally
    // and the error log do.
    EXPECT_EQ(outcome, c.timed_out ? RunOutcome::timed_out_killed : RunOutcome::completed);
    mark_main_thread(false);

    const std::vector<std::string> losses = process_state().tally.losses.items();
    if (c.lost) {
      // The summary gets the short name from command_in_line, while the log line below also
      // carries the full line with the password masked.
      EXPECT_THAT(losses, ElementsAre("'sysconfig -av' on c1: its client was ended"));
      EXPECT_EQ(count_of(error_log(), " : ERROR: Data lost: 'sysconfig -av' on c1: its client was "
                                      "ended (" + shown + ") \r\n"),
                1);
    } else {
      EXPECT_TRUE(losses.empty());
      EXPECT_THAT(error_log(), Not(HasSubstr("Data lost")));
    }
    EXPECT_THAT(error_log(), Not(HasSubstr("s3cret")));
  }
}

// The text after the remote prefix is taken from between its quotes, the privilege prefix and
// suffix are cut off, and the spaces at both ends go. For example, "rc_toggle_basic ; vif stat e0
// ; rc_toggle_basic" loses both toggles and leaves vif stat e0. If the prefix is absent or no
// quote follows it, the whole line comes back, so a loss always has a name.
TEST(CommandInLine, TheQuotedCommandWithoutItsWrapping) {
  struct Case {
    const char* line;
    const char* priv_prefix;
    const char* priv_suffix;
    const char* command;
  } cases[] = {
      {"cmd /C \"rsh.exe c1 -l root -n \" sysconfig -av \" 2>>C:\\T\\e.log\"", "", "",
       "sysconfig -av"},
      {"rsh.exe c1 -l root -n \"priv set -q diag ; statit -e \">> C:\\T\\s.out 2> NUL",
       "priv set -q diag ;", "", "statit -e"},
      {"rsh.exe c1 -l root -n \"rc_toggle_basic ; vif stat e0 ; rc_toggle_basic\">> x 2> NUL",
       "rc_toggle_basic ;", "; rc_toggle_basic", "vif stat e0"},
      {"rsh.exe c1 -l root -n \" mem_stats -b \"", "", "", "mem_stats -b"},
      // Not a line of this controller's shape: the whole line names it.
      {"plink.exe c1 \" version \"", "", "", "plink.exe c1 \" version \""},
      {"rsh.exe c1 -l root -n version", "", "", "rsh.exe c1 -l root -n version"},
  };
  ControllerRecord c1;
  c1.name = "c1";
  c1.remote_prefix = "rsh.exe c1 -l root -n ";
  for (const Case& c : cases) {
    // The privilege texts differ from case to case, so both are set each time; an empty one cuts
    // nothing.
    c1.priv_prefix = c.priv_prefix;
    c1.priv_suffix = c.priv_suffix;
    EXPECT_EQ(command_in_line(c.line, c1), c.command) << c.line;
  }
}

}  // namespace
}  // namespace orvex
