// Stats instances: the TIME and TIME_DELTA lines of selective-mode starts and
// stops, and the start and stop of the main all-objects instance.
#include "catalogue/stats_instances.h"

#include "exec/command_forms.h"
#include "exec/process_runner.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using ::testing::HasSubstr;

// The expected stamps and instance names below are worked out from this start, so a new value
// means new text there: 303 seconds on is 01:51:43, 330 seconds on is 01:52:10.
constexpr long long kT0 = 1000000000;  // Sun Sep 09 01:46:40 GMT 2001

// Lines of the text that start with "TIME".
std::vector<std::string> time_lines(const std::string& text) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.rfind("TIME", 0) == 0) found.push_back(line);
    at = end + 1;
  }
  return found;
}

// Selective stats mode with the hook installed as the driver does.
class SelectiveStatsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    install_stats_command_hook(note_stats_command);
    process_state().service_flags.legacy_mode = 1;
    fake().clock = kT0;
    // The script reads next_runtime_ when a command starts, so run() can give each command its own
    // length; the printed answer lets a test see that the TIME lines come before the command's
    // output.
    fake().child_script = [this](const std::string&) {
      FakePlatform::ChildScript script;
      script.runs_seconds = next_runtime_;
      script.effect = [] { std::fputs("answer\n", stdout); };
      return script;
    };
  }
  void TearDown() override { install_stats_command_hook(nullptr); }

  // Runs the commands on c1, each taking its seconds and ending as expected;
  // the report text.
  std::string run(const std::vector<std::pair<std::string, long long>>& commands,
                  RunOutcome expected = RunOutcome::completed) {
    std::vector<RunOutcome> outcomes;
    testing::internal::CaptureStdout();
    for (const auto& [command, seconds] : commands) {
      next_runtime_ = seconds;
      outcomes.push_back(run_controller_command(test::run_sink(), c1_, command));
    }
    std::string out = testing::internal::GetCapturedStdout();
    for (RunOutcome outcome : outcomes) EXPECT_EQ(outcome, expected);
    return out;
  }

  // This runs before SetUp() but after the base class has reset the process state, so the record
  // survives; the reference stays valid because add_controller() reserves room before it adds.
  ControllerRecord& c1_ = add_controller("c1");
  long long next_runtime_ = 0;
};

// 303 seconds are 5 minutes and 3 seconds, printed 5:3 without a leading zero, whereas the main
// instance's stop prints 05:30 for 330.
TEST_F(SelectiveStatsTest, StopPrintsTheTimeSinceItsStartUnpadded) {
  std::string out = run({{"stats start -I orvex_lun lun ", 303}, {"stats stop -I orvex_lun lun", 0}});
  EXPECT_EQ(time_lines(out), (std::vector<std::string>{"TIME: Sun Sep 09 01:46:40 GMT 2001",
                                                       "TIME: Sun Sep 09 01:51:43 GMT 2001",
                                                       "TIME_DELTA: 5:3 (303s)"}));
  ASSERT_EQ(c1_.stats_instances.size(), 1u);
  EXPECT_EQ(c1_.stats_instances[0].name, "orvex_lun");
  EXPECT_EQ(c1_.stats_instances[0].start_time, kT0);
  // Right after the banner, before the command's own output.
  EXPECT_THAT(out, HasSubstr("=-=-=-=-=-= stats stop -I orvex_lun lun\n"
                             "TIME: Sun Sep 09 01:51:43 GMT 2001\n"
                             "TIME_DELTA: 5:3 (303s)\nanswer\n"));
}

// The long name starts at 0 and the tab name at 10; both stops come at 30, hence 30 and 20
// seconds. The stop's 40-character name must be cut to the same 31 characters to find its entry.
TEST_F(SelectiveStatsTest, NamesAreCutAt31CharactersAndTheFirstWhiteSpace) {
  const std::string long_name(40, 'n');
  std::string out = run({{"stats start -I " + long_name + " volume", 10},
                         {"stats start -I orvex_tab\tvolume", 20},
                         {"stats stop -I " + long_name, 0},
                         {"stats stop -I orvex_tab", 0}});
  ASSERT_EQ(c1_.stats_instances.size(), 2u);
  EXPECT_EQ(c1_.stats_instances[0].name, std::string(31, 'n'));
  EXPECT_EQ(c1_.stats_instances[1].name, "orvex_tab");
  std::vector<std::string> lines = time_lines(out);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "TIME_DELTA: 0:30 (30s)");
  EXPECT_EQ(lines[5], "TIME_DELTA: 0:20 (20s)");
}

// The starts come at 0 and 100 seconds and the stop at 160, so 160 means the first entry was used;
// the second would give 60.
TEST_F(SelectiveStatsTest, TheFirstOfTwoEqualNamesIsMeasured) {
  std::string out = run({{"stats start -I orvex_vol volume", 100},
                         {"stats start -I orvex_vol volume", 60},
                         {"stats stop -I orvex_vol", 0}});
  EXPECT_EQ(time_lines(out).back(), "TIME_DELTA: 2:40 (160s)");
}

TEST_F(SelectiveStatsTest, UnknownStopPrintsOnlyItsTimeLine) {
  std::string out = run({{"stats start -I orvex_vol volume", 5}, {"stats stop -I orvex_nfs", 0}});
  EXPECT_EQ(time_lines(out), (std::vector<std::string>{"TIME: Sun Sep 09 01:46:40 GMT 2001",
                                                       "TIME: Sun Sep 09 01:46:45 GMT 2001"}));
}

// The last start comes at 149 seconds and its stop at 150. The names must match in full: s1 is
// also the beginning of s149, and taking its entry would give 149 seconds instead of 1.
TEST_F(SelectiveStatsTest, TheTableGrowsPastAHundredStarts) {
  std::vector<std::pair<std::string, long long>> commands;
  for (int i = 0; i < 150; ++i) commands.push_back({"stats start -I s" + std::to_string(i), 1});
  commands.push_back({"stats stop -I s149", 0});
  std::string out = run(commands);
  EXPECT_EQ(c1_.stats_instances.size(), 150u);
  EXPECT_EQ(time_lines(out).back(), "TIME_DELTA: 0:1 (1s)");
}

TEST_F(SelectiveStatsTest, ExcludedPretendAndAllObjectsStartsAreNotNoted) {
  settings_to_set().exclusions = {"orvex_lun"};
  std::string out = run({{"stats start -I orvex_lun lun", 0}}, RunOutcome::excluded);
  settings_to_set().exclusions.clear();
  settings_to_set().pretend = 1;
  out += run({{"stats start -I orvex_vol volume", 0}});
  settings_to_set().pretend = 0;
  process_state().service_flags.legacy_mode = 0;
  out += run({{"stats start -I orvex_nfs nfsv3", 0}});
  EXPECT_TRUE(c1_.stats_instances.empty());
  EXPECT_TRUE(time_lines(out).empty()) << out;
}

// The main all-objects instance; the interpreter stands in for the stop and
// writes the controller's dump.
class MainStatsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    fake().clock = kT0;
    fake().interpreter_script = [this](const std::string& line) {
      // Only the stop writes a dump and costs time; both happen before the line returns, so the
      // caller finds the file complete and the clock already moved on.
      if (line.find("stats stop -I") != std::string::npos) {
        fake().clock += stop_seconds_;
        test::write_file(stats_dump_path(c1_), dump_);
      }
      return 0;
    };
  }
  ControllerRecord& c1_ = add_controller("c1");
  // The script reads this and the dump text at each stop, so a test may change them after SetUp().
  long long stop_seconds_ = 30;
  std::string dump_ = "StatisticsID: x\nvolume:vol0:total_ops:10\n";
};

TEST_F(MainStatsTest, StartThenStopReformatsTheDumpAndListsIt) {
  testing::internal::CaptureStdout();
  ASSERT_FALSE(stats_action(test::run_sink(), StatsAction::start, c1_).has_value());
  fake().clock = kT0 + 300;
  ASSERT_FALSE(stats_action(test::run_sink(), StatsAction::stop, c1_).has_value());
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(c1_.stats_instance_name, "orvex_stats_1000000000");
  EXPECT_EQ(c1_.stats_start_time, kT0);
  EXPECT_EQ(c1_.stats_stop_time, kT0 + 330);
  EXPECT_EQ(c1_.stats_stop_stamp, "Sun Sep 09 01:52:10 GMT 2001");
  ASSERT_EQ(fake().started.size(), 1u);
  EXPECT_THAT(fake().started[0], HasSubstr("\" stats start -I orvex_stats_1000000000 \" 2>>"));
  const std::string dump = stats_dump_path(c1_);
  EXPECT_EQ(dump, process_state().temp_dir + "c1\\stats.out");
  EXPECT_EQ(fake().interpreted,
            (std::vector<std::string>{"rsh.exe c1 -l root -n \" stats stop -I orvex_stats_1000000000 \" > \"" +
                                      dump + "\""}));
  EXPECT_THAT(out, HasSubstr("=-=-=-=-=-= stats start -I orvex_stats_1000000000\n"));
  EXPECT_THAT(out, HasSubstr("\nORVEX_EPOCH: 1000000330\n"
                             "\n=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= stats stop -I orvex_vol\n"
                             "TIME: Sun Sep 09 01:52:10 GMT 2001\n"
                             "TIME_DELTA: 05:30 (330s)\n"
                             "volume:vol0:total_ops:10\n"));
  EXPECT_EQ(out.find("StatisticsID"), std::string::npos);
  EXPECT_EQ(process_state().temp_files.all(), (std::vector<std::string>{dump}));
  EXPECT_TRUE((process_state().long_commands.size() == 0));
}

TEST_F(MainStatsTest, AStopOfSixtySecondsIsALongCommand) {
  process_state().current_iteration = 3;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(stats_action(test::run_sink(), StatsAction::start, c1_));
  stop_seconds_ = 59;
  EXPECT_FALSE(stats_action(test::run_sink(), StatsAction::stop, c1_));
  stop_seconds_ = 60;
  EXPECT_FALSE(stats_action(test::run_sink(), StatsAction::stop, c1_));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(process_state().long_commands.size(), 1u);
  const LongCommand entry = process_state().long_commands.all()[0];
  EXPECT_EQ(entry.command, "stats stop -I orvex_stats_1000000000");
  EXPECT_EQ(entry.target, "c1");
  EXPECT_EQ(entry.iteration, 3);
  EXPECT_EQ(entry.total_time, 60);
}

TEST_F(MainStatsTest, PretendModeEchoesStartAndStopAndTouchesNoController) {
  settings_to_set().pretend = 1;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(stats_action(test::run_sink(), StatsAction::start, c1_));
  EXPECT_FALSE(stats_action(test::run_sink(), StatsAction::stop, c1_));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(fake().interpreted,
            (std::vector<std::string>{"echo Filer: stats start -I orvex_stats_1000000000",
                                      "echo Filer: stats stop -I orvex_stats_1000000000"}));
  EXPECT_TRUE(fake().started.empty());
  EXPECT_TRUE(process_state().temp_files.all().empty());
}

// A controller that stops answering in the middle of its dump: the stop is
// ended at the copies' limit, and what came is reformatted and listed.
TEST_F(MainStatsTest, AHungStopIsEndedAtTheCopyLimitAndWhatCameIsReformatted) {
  settings_to_set().cmd_timeout = 5000;
  settings_to_set().time = 3;
  fake().interpreter_script = [this](const std::string& line) {
    if (line.find("stats stop -I") != std::string::npos) {
      test::write_file(stats_dump_path(c1_), "StatisticsID: x\nvolume:vol0:total_ops:7\n");
      fake().interpreter_child_outcome = ChildProcess::Wait::timed_out;
    } else {
      fake().interpreter_child_outcome = ChildProcess::Wait::ended;
    }
    return 0;
  };
  testing::internal::CaptureStdout();
  ASSERT_FALSE(stats_action(test::run_sink(), StatsAction::start, c1_).has_value());
  MaybeEnd end = stats_action(test::run_sink(), StatsAction::stop, c1_);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(end.has_value());
  // The start ran as a foreground command under the time-out; the stop under
  // twice that and ten seconds per sampling minute.
  // (Waits after them are the local clean-ups', without a limit.)
  ASSERT_GE(fake().wait_limits.size(), 2u);
  EXPECT_EQ(fake().wait_limits[0], 5000ul);
  EXPECT_EQ(fake().wait_limits[1], 40000ul);
  EXPECT_THAT(error_log(), HasSubstr("WARNING: Timed out on command: rsh.exe c1 -l root -n \" stats stop -I "));
  EXPECT_THAT(out, HasSubstr("Killing process tree at PID: "));
  EXPECT_THAT(out, HasSubstr("stats stop -I orvex_vol\n"));
  EXPECT_THAT(out, HasSubstr("volume:vol0:total_ops:7\n"));
  EXPECT_EQ(process_state().temp_files.all(), (std::vector<std::string>{stats_dump_path(c1_)}));
}

TEST_F(MainStatsTest, AStopWithoutADumpEndsTheRun) {
  fake().interpreter_script = [](const std::string&) { return 0; };
  testing::internal::CaptureStdout();
  EXPECT_FALSE(stats_action(test::run_sink(), StatsAction::start, c1_));
  MaybeEnd end = stats_action(test::run_sink(), StatsAction::stop, c1_);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 1);
  EXPECT_THAT(error_log(), HasSubstr("FATAL: Unable to open " + stats_dump_path(c1_) + " for reading!"));
}

TEST_F(MainStatsTest, AnotherActionIsRefusedWithAMessage) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(stats_action(test::run_sink(), static_cast<StatsAction>(3), c1_).has_value());
  settings_to_set().quiet = true;
  EXPECT_FALSE(stats_action(test::run_sink(), static_cast<StatsAction>(0), c1_));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Illegal stats action: 3");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(fake().interpreted.empty());
  EXPECT_TRUE(fake().started.empty());
}

}  // namespace
}  // namespace orvex
