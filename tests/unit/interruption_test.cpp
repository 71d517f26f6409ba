#include "app/interruption.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/lane_output.h"
#include "core/main_thread_gate.h"
#include "core/thread_role.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using ::testing::HasSubstr;
using ::testing::Not;

class InterruptionTest : public CoreTest {};

TEST_F(InterruptionTest, KillsProcessesWhoseBaseNameBeginsWithTheClient) {
  // The match is a case-sensitive prefix: "rsh.exe.bak" is ended too, while "RSH.EXE" and
  // "xrsh.exe" are left alone.
  fake().processes = {{10, "rsh.exe"}, {11, "plink.exe"}, {12, "rsh.exe.bak"},
                      {13, "RSH.EXE"}, {14, "xrsh.exe"}, {15, "rsh.exe"}};
  // The result is the id of the last process ended, not a count: three are ended here and 15 comes
  // back. With no match it is 0.
  EXPECT_EQ(kill_processes_by_name("rsh.exe"), 15u);
  EXPECT_EQ(fake().terminated, (std::vector<unsigned long>{10, 12, 15}));
  fake().terminated.clear();
  fake().processes = {{20, "cmd.exe"}};
  EXPECT_EQ(kill_processes_by_name("plink.exe"), 0u);
  EXPECT_TRUE(fake().terminated.empty());
}

// Who the gate holds once the handler owns the run is asked of the sink a
// thread writes through: a lane's own say, else whether it is the main
// thread. Before that it holds nobody.
TEST_F(InterruptionTest, TheGateHoldsTheMainThreadAndItsLanesOnceTheHandlerOwnsTheRun) {
  LaneOutput main_lane(scratch_.file("lane1."), true);
  LaneOutput handler_lane(scratch_.file("lane2."), false);
  ServiceFlags flags;
  const CommandSink of_main(&main_lane, main_lane.error_log_path(), main_lane.prefix(), flags);
  const CommandSink of_handler(&handler_lane, handler_lane.error_log_path(),
                               handler_lane.prefix(), flags);
  struct Case {
    const char* what;
    const CommandSink* sink;
    bool main_thread;
    bool held;
  };
  const Case cases[] = {
      {"the main thread", &test::run_sink(), true, true},
      {"a worker or the handler", &test::run_sink(), false, false},
      {"a lane of the main thread's phase", &of_main, false, true},
      {"that lane's body run on the main thread", &of_main, true, true},
      {"a lane the handler started", &of_handler, false, false},
      {"the handler's lane body run on the main thread", &of_handler, true, false},
  };
  for (const Case& c : cases) {
    mark_main_thread(c.main_thread);
    process_state().handler_running = false;
    EXPECT_FALSE(held_when_interrupted(*c.sink)) << c.what;
    process_state().handler_running = true;
    EXPECT_EQ(held_when_interrupted(*c.sink), c.held) << c.what;
  }
  mark_main_thread(false);
  process_state().handler_running = false;
}

// taskkill cannot end our own tree when the process is still here after it:
// the FATAL line on both streams and exit status -1 (255 as a status byte).
TEST_F(InterruptionTest, OwnTreeThatSurvivesTaskkillEndsWithMinusOne) {
  fake().pid = 812;
  const std::string out_path = scratch_.file("out.txt");
  const std::string fatal =
      "FATAL: Unable to kill process tree rooted at PID 812 using Windows command: 'taskkill'\n";
  EXPECT_EXIT(
      {
        std::freopen(out_path.c_str(), "w", stdout);
        kill_own_process_tree(test::run_sink());
      },
      ::testing::ExitedWithCode(255), "^" + fatal + "$");
  EXPECT_EQ(test::read_file(out_path), "Killing main process tree at PID: 812...\n" + fatal);
}

// An interrupted run ends with the status of a program ended by Ctrl-C,
// of which a Unix parent sees the low byte.
TEST_F(InterruptionTest, AHandledCtrlCEndsWithTheInterruptedStatus) {
  EXPECT_EXIT(console_control_handler(ConsoleEvent::ctrl_c),
              ::testing::ExitedWithCode(0xC000013A & 0xFF), "");
}

// Every event that ends the run is handled; those the system follows within
// seconds by ending us (close, logoff, shutdown) skip the poststats and end
// the run's processes and its password file before anything else is run.
TEST_F(InterruptionTest, EachEndingEventEndsTheRunInTheTimeItIsGiven) {
  struct Case {
    ConsoleEvent event;
    ConsoleEnding ending;
  };
  const Case cases[] = {
      {ConsoleEvent::ctrl_c, ConsoleEnding::whole},    {ConsoleEvent::ctrl_break, ConsoleEnding::whole},
      {ConsoleEvent::close, ConsoleEnding::hurried},   {ConsoleEvent::logoff, ConsoleEnding::hurried},
      {ConsoleEvent::shutdown, ConsoleEnding::hurried}, {ConsoleEvent::other, ConsoleEnding::none},
  };
  settings_to_set().quiet = 1;
  settings_to_set().host_capture = 1;
  settings_to_set().ssh_password_file = scratch_.file("plink.pw");
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.event));
    EXPECT_EQ(console_ending(c.event), c.ending);
    process_state().handler_running = false;
    process_state().in_sampling_wait = true;
    test::write_file(process_state().error_log, "");
    test::write_file(settings().ssh_password_file, "secret");
    // The password file must be gone before the first command runs.
    bool password_gone_at_first_start = false;
    bool first = true;
    fake().child_script = [&](const std::string&) {
      if (first) password_gone_at_first_start = !std::filesystem::exists(settings().ssh_password_file);
      first = false;
      return FakePlatform::ChildScript{};
    };
    fake().events.clear();
    fake().interpreted.clear();
    testing::internal::CaptureStdout();
    const bool swallowed = handle_console_event(c.event);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(swallowed);

    if (c.ending == ConsoleEnding::none) {
      EXPECT_EQ(out, "");
      EXPECT_TRUE(fake().events.empty());
      EXPECT_TRUE(std::filesystem::exists(settings().ssh_password_file));
      continue;
    }
    EXPECT_FALSE(std::filesystem::exists(settings().ssh_password_file));
    EXPECT_THAT(out, HasSubstr("=-=-=-=-=-= CONFIG HOST1 POSTSTATS =-=-=-=-=-= ERROR LOG\n"));
    ASSERT_FALSE(fake().interpreted.empty());
    EXPECT_THAT(fake().interpreted.back(), HasSubstr("rd /s /q \"" + process_state().temp_dir));
    if (c.ending == ConsoleEnding::whole) {
      EXPECT_THAT(out, HasSubstr("=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= HOST1\n"));
    } else {
      EXPECT_THAT(out, Not(HasSubstr("BEGIN POSTSTATS")));
      EXPECT_EQ(fake().events.front(), "end own children");
      EXPECT_TRUE(password_gone_at_first_start);
      EXPECT_THAT(error_log(), HasSubstr("poststats are not collected"));
    }
  }
}

// The run's own processes end, and no other program's client, whatever its
// name: the handler asks for no process by name.
TEST_F(InterruptionTest, CtrlCOutsideTheSamplingWaitAppendsTheErrorLogOnly) {
  settings_to_set().ssh = 1;
  fake().processes = {{30, "plink.exe"}, {31, "rsh.exe"}};
  fake().own_children = 3;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(handle_console_event(ConsoleEvent::ctrl_c));
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(fake().terminated.empty());
  EXPECT_GE(fake().own_children_ended_calls, 1);
  EXPECT_EQ(out, "=-=-=-=-=-= CONFIG HOST1 POSTSTATS =-=-=-=-=-= ERROR LOG\n");
  EXPECT_EQ(err,
            "Caught signal; quitting...\nKilling background processes...\n"
            "Appending error log...\nDone!\n");
  EXPECT_THAT(error_log(), HasSubstr(" : Orvex caught signal; quitting... \r\n"));
  ASSERT_EQ(fake().started.size(), 1u);
  EXPECT_EQ(fake().started[0], "cmd /C \"type " + process_state().error_log + "\"");
  EXPECT_THAT(fake().interpreted.back(), HasSubstr("rd /s /q \""));
}

TEST_F(InterruptionTest, CtrlCInTheSamplingWaitCollectsThePoststats) {
  settings_to_set().quiet = 1;
  settings_to_set().iterations = 3;
  settings_to_set().host_capture = 1;
  process_state().current_iteration = 2;
  process_state().in_sampling_wait = true;
  // The main thread's label is its own, even while the handler walks the
  // poststats under labels of its own.
  process_state().run_output.set_section_label("CONFIG c1 PRESTATS");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  handle_console_event(ConsoleEvent::ctrl_c);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(process_state().run_output.section_label(), "CONFIG c1 PRESTATS");
  EXPECT_THAT(out, HasSubstr("=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= HOST1\n"));
  EXPECT_THAT(out, HasSubstr("=-=-=-=-=-= PERF HOST1 POSTSTATS =-=-=-=-=-= date\n"));
  EXPECT_THAT(out, HasSubstr("\nORVEX_EPOCH: "));
  EXPECT_THAT(fake().interpreted[0], HasSubstr("echo =-=-=-=-=-= END Iteration 2 =-=-=-=-=-= "));
}

// The main thread's child tree is ended before the handler writes a line;
// one that never goes holds the handler back only for a while, and is
// logged. (That the handler goes on once the child is gone, the end-to-end
// tests show: the fake's clock runs ahead of any real thread.)
TEST_F(InterruptionTest, TheInterruptedCommandsTreeIsEndedBeforeTheHandlerWrites) {
  struct Case {
    const char* name;
    unsigned long child;
  };
  const std::string warning = " : WARNING: The interrupted command's process 77 did not end \r\n";
  for (const Case& c : {Case{"none", 0}, Case{"stays", 77}}) {
    SCOPED_TRACE(c.name);
    process_state().handler_running = false;
    fake().interpreted.clear();
    test::write_file(process_state().error_log, "");
    mark_main_child(c.child);
    const long long before = fake().monotonic_ms();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    handle_console_event(ConsoleEvent::ctrl_c);
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    mark_main_child(0);

    EXPECT_EQ(out, "=-=-=-=-=-= CONFIG HOST1 POSTSTATS =-=-=-=-=-= ERROR LOG\n");
    const std::string log = error_log();
    ASSERT_FALSE(fake().interpreted.empty());
    if (c.child == 0) {
      EXPECT_THAT(fake().interpreted[0], Not(HasSubstr("taskkill")));
      EXPECT_THAT(log, Not(HasSubstr("WARNING")));
    } else {
      EXPECT_EQ(fake().interpreted[0], "taskkill /PID 77 /T /F > NUL 2> NUL");
      EXPECT_EQ(std::count(fake().interpreted.begin(), fake().interpreted.end(),
                           fake().interpreted[0]), 1);
      // Logged after the limit, before the handler's own lines.
      ASSERT_NE(log.find(warning), std::string::npos) << log;
      EXPECT_LT(log.find(warning), log.find(" : Orvex caught signal"));
      EXPECT_GE(fake().monotonic_ms() - before, 10000);
    }
  }
}

// A close during a Ctrl-C's clean-up leaves it the seconds the system
// grants, but takes the password file at once.
TEST_F(InterruptionTest, SecondEventDuringTheFirstIsSwallowed) {
  settings_to_set().ssh_password_file = scratch_.file("plink.pw");
  for (ConsoleEvent event : {ConsoleEvent::ctrl_c, ConsoleEvent::close}) {
    SCOPED_TRACE(static_cast<int>(event));
    test::write_file(settings().ssh_password_file, "secret");
    process_state().handler_running = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(handle_console_event(event));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(fake().interpreted.empty());
    EXPECT_EQ(fake().own_children_ended_calls, 0);
    EXPECT_EQ(error_log(), "");
    EXPECT_EQ(std::filesystem::exists(settings().ssh_password_file), event == ConsoleEvent::ctrl_c);
  }
}

TEST_F(InterruptionTest, CtrlCBeforeTheTempDirectoryExistsTouchesNoFiles) {
  process_state().temp_dir.clear();
  process_state().error_log.clear();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  handle_console_event(ConsoleEvent::ctrl_c);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fake().started.empty());
  EXPECT_TRUE(fake().interpreted.empty());
}

}  // namespace
}  // namespace orvex
