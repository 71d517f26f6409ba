// The driver's sequencing on the fake clock: iterations, the configuration
// rhythm, the deadline, the sampling wait, the pause and the config-only end.
#include "app/driver.h"

#include <algorithm>

#include "support/scripted_controller.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

struct Ran {
  MaybeEnd end;
  std::string out;
  std::string err;
};

class DriverTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    RunSettings& s = settings_to_set();
    s.host_capture = 0;  // no targets: the phases print their banners only
    s.time = 1;
  }

  // Runs the iterations from a run that starts now, as run_orvex sets it up.
  Ran run() {
    ProcessState& state = process_state();
    const RunSettings& s = state.settings;
    state.run_start = fake().clock;
    state.run_deadline = state.run_start + (static_cast<long long>(s.time) + s.iter_interval) *
                                               s.iterations * 60;
    ConfigRhythm rhythm(s.iterations, s.perf_only);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Ran ran;
    ran.end = run_iterations(test::run_sink(), rhythm);
    ran.out = testing::internal::GetCapturedStdout();
    ran.err = testing::internal::GetCapturedStderr();
    return ran;
  }

  int interpreted_with(const std::string& text) {
    return static_cast<int>(std::count_if(
        fake().interpreted.begin(), fake().interpreted.end(),
        [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }
};

TEST_F(DriverTest, EachIterationWaitsThePeriodAndPausesBeforeTheNext) {
  settings_to_set().iterations = 3;
  settings_to_set().iter_interval = 0;
  Ran ran = run();
  EXPECT_FALSE(ran.end.has_value());
  // 500 ms after the prestats, -t minutes and ten seconds of sampling, the
  // shortest pause of ten seconds between iterations and none after the last.
  EXPECT_THAT(fake().sleeps,
              ElementsAre(500, 70000, 10000, 500, 70000, 10000, 500, 70000));
  EXPECT_EQ(interpreted_with("echo =-=-=-=-=-= BEGIN Iteration "), 3);
  EXPECT_EQ(interpreted_with("echo =-=-=-=-=-= END Iteration 3 "), 1);
  EXPECT_THAT(ran.err, HasSubstr("Begin Iteration 1\nSleep for 1 minutes...\nEnd Iteration 1\n"
                                 "Sleeping 10 seconds\nBegin Iteration 2\n"));
  EXPECT_EQ(process_state().current_iteration.load(), 3);
}

TEST_F(DriverTest, PauseIsTheIntervalInMinutes) {
  settings_to_set().iterations = 2;
  settings_to_set().iter_interval = 3;
  run();
  EXPECT_THAT(fake().sleeps, ElementsAre(500, 70000, 180000, 500, 70000));
}

TEST_F(DriverTest, OneIterationPrintsNoIterationBanners) {
  settings_to_set().iterations = 1;
  Ran ran = run();
  EXPECT_EQ(interpreted_with("Iteration"), 0);
  EXPECT_THAT(ran.err, Not(HasSubstr("Iteration")));
  EXPECT_THAT(fake().sleeps, ElementsAre(500, 70000));
}

// -t 0 -i 2: the first iteration's waits outlast the expected running time
// of 0 seconds, so the second does not start, unless -I.
TEST_F(DriverTest, DeadlineStopsTheRunUnlessForced) {
  for (int force : {0, 1}) {
    SCOPED_TRACE(force);
    fake().sleeps.clear();
    fake().interpreted.clear();
    settings_to_set().time = 0;
    settings_to_set().iterations = 2;
    settings_to_set().force_iterations = force;
    run();
    EXPECT_EQ(interpreted_with("echo =-=-=-=-=-= BEGIN Iteration "), force ? 2 : 1);
    EXPECT_EQ(std::count(fake().sleeps.begin(), fake().sleeps.end(), 10000UL), force ? 3 : 2);
  }
}

// -t 1 -i 4: iterations of 80.5 seconds against an expected 240, so the
// fourth would start at 241 s. The stop is said on standard error (unless
// -q) and in the error log; -I runs all four and says nothing.
TEST_F(DriverTest, EarlyStopIsSaidUnlessForced) {
  const std::string warning =
      "WARNING: Stopping after iteration 3 of 4: the run has outlasted its expected running "
      "time of 240 seconds. Use -I to run them all.";
  struct Case {
    int force, quiet;
    int iterations;
    bool on_stderr, in_log;
  };
  const Case cases[] = {
      {0, 0, 3, true, true},
      {0, 1, 3, false, true},
      {1, 0, 4, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "force " << c.force << " quiet " << c.quiet);
    fake().interpreted.clear();
    test::write_file(process_state().error_log, "");
    fake().clock = 1000000000;
    settings_to_set().iterations = 4;
    settings_to_set().iter_interval = 0;
    settings_to_set().force_iterations = c.force;
    settings_to_set().quiet = c.quiet;
    Ran ran = run();
    EXPECT_EQ(interpreted_with("echo =-=-=-=-=-= BEGIN Iteration "), c.iterations);
    EXPECT_EQ(ran.err.find(warning + "\n") != std::string::npos, c.on_stderr) << ran.err;
    EXPECT_EQ(error_log().find(" : " + warning) != std::string::npos, c.in_log) << error_log();
    EXPECT_THAT(ran.out, Not(HasSubstr("WARNING")));
  }
}

// Ten iterations collect configuration in 1, 2, 4, 6, 8 and 10; the pretend
// run shows each iteration's perf_only on standard error.
TEST_F(DriverTest, ConfigurationRhythmSwitchesPerfOnlyPerIteration) {
  settings_to_set().iterations = 10;
  settings_to_set().pretend = 1;
  Ran ran = run();
  std::vector<std::string> seen;
  for (std::size_t at = 0; (at = ran.err.find("PERF_ONLY: ", at)) != std::string::npos; ++at) {
    seen.push_back(ran.err.substr(at, ran.err.find('\n', at) - at));
  }
  const char* config = "PERF_ONLY: 0  CONF_ONLY: 0";
  const char* perf = "PERF_ONLY: 1  CONF_ONLY: 0";
  EXPECT_THAT(seen, ElementsAreArray({config, config, perf, config, perf, config, perf, config,
                                      perf, config}));
  // Pretend mode echoes the period instead of waiting it.
  EXPECT_EQ(interpreted_with("echo Sleep: 1"), 10);
  EXPECT_EQ(std::count(fake().sleeps.begin(), fake().sleeps.end(), 70000UL), 0);
}

TEST_F(DriverTest, PerfOnlyRequestedHoldsInEveryIteration) {
  settings_to_set().iterations = 3;
  settings_to_set().pretend = 1;
  settings_to_set().perf_only = 1;
  Ran ran = run();
  std::size_t count = 0;
  for (std::size_t at = 0; (at = ran.err.find("PERF_ONLY: 1", at)) != std::string::npos; ++at) {
    ++count;
  }
  EXPECT_EQ(count, 3u);
  EXPECT_THAT(ran.err, Not(HasSubstr("PERF_ONLY: 0")));
}

// -c leaves from inside the first prestats phase: the poststats at once, the
// error log, the temp directory removed, status 0, no sampling period.
TEST_F(DriverTest, ConfigOnlyEndsInsideTheFirstPrestats) {
  settings_to_set().iterations = 3;
  settings_to_set().config_only = 1;
  settings_to_set().host_capture = 1;
  Ran ran = run();
  ASSERT_TRUE(ran.end.has_value());
  EXPECT_EQ(ran.end->status, 0);
  EXPECT_FALSE(ran.end->remove_temp);
  // The iteration banner goes through the interpreter; its epoch line is
  // ours. The host's own commands come between the phase banners.
  EXPECT_EQ(ran.out.rfind("ORVEX_EPOCH: 1000000000\n=-=-=-=-=-= BEGIN PRESTATS", 0), 0u);
  std::vector<std::string> phases;
  std::istringstream lines(ran.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" PRESTATS =-=-=-=-=-= HOST1") != std::string::npos ||
        line.find(" POSTSTATS =-=-=-=-=-= HOST1") != std::string::npos ||
        line.find("ERROR LOG") != std::string::npos) {
      phases.push_back(line);
    }
  }
  EXPECT_THAT(phases, ElementsAre("=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= HOST1",
                                  "=-=-=-=-=-= END PRESTATS =-=-=-=-=-= HOST1",
                                  "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= HOST1",
                                  "=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= HOST1",
                                  "=-=-=-=-=-= CONFIG HOST1 POSTSTATS =-=-=-=-=-= ERROR LOG"));
  EXPECT_TRUE(fake().sleeps.empty());
  EXPECT_EQ(interpreted_with("rd /s /q \"" + process_state().temp_dir + "\""), 1);
  EXPECT_THAT(fake().started.back(), HasSubstr("type "));
  EXPECT_EQ(interpreted_with("END Iteration"), 0);
}

// A report on a device that fills up: the run stops at the next step after
// the first refused write, says why once, logs it, and ends as after a
// fatal failure; nothing is written past the hole.
TEST_F(DriverTest, ReportThatCannotBeWrittenEndsTheRun) {
  settings_to_set().iterations = 3;
  settings_to_set().host_capture = 1;
  const std::string whole = run().out;
  fake().clock = 1000000000;
  const std::size_t poststats = whole.find("=-=-=-=-=-= BEGIN POSTSTATS");
  ASSERT_NE(poststats, std::string::npos);
  struct Case {
    const char* name;
    std::size_t room;
    bool sampled;  // the first sampling period began
  };
  const Case cases[] = {
      {"full from the start", 0, false},
      {"full in the first prestats", 40, false},
      {"full in the first poststats", poststats + 5, true},
  };
  const std::string why = "ERROR: The report could not be written: system message 112 (0x70)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    process_state().report_write_error = 0;
    test::write_file(process_state().error_log, "");
    fake().clock = 1000000000;
    fake().sleeps.clear();
    fake().interpreted.clear();
    fake().stdout_room = c.room;
    Ran ran = run();
    ASSERT_TRUE(ran.end.has_value());
    EXPECT_EQ(ran.end->status, 1);
    EXPECT_TRUE(ran.end->remove_temp);
    EXPECT_EQ(ran.out, whole.substr(0, c.room));
    EXPECT_EQ(ran.err.find(why + "\n"), ran.err.rfind(why + "\n"));
    EXPECT_THAT(ran.err, HasSubstr(why + "\n"));
    EXPECT_THAT(error_log(), HasSubstr(" : " + why + " \r\n"));
    EXPECT_EQ(ran.err.find("Sleep for 1 minutes") != std::string::npos, c.sampled);
    EXPECT_EQ(interpreted_with("echo =-=-=-=-=-= BEGIN Iteration "), 1);
  }
  fake().stdout_room = static_cast<std::size_t>(-1);
}

// Two controllers whose report fills up on the way: from the refused write
// on nothing more is started (no command, capture or interpreter line), and
// the count of controllers that reached the report stops where it was.
TEST_F(DriverTest, LostReportStartsNothingMore) {
  test::ScriptedController answers(fake());
  settings_to_set().filer_targets_given = true;
  settings_to_set().background_enabled = false;
  add_controller("c1");
  add_controller("c2");
  const std::string whole = run().out;
  struct Case {
    const char* name;
    const char* lost_at;      // the report takes everything before this text
    int controllers_reported;
  };
  const Case cases[] = {
      {"c1's prestats", "=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= c1", 0},
      {"c1's poststats", "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c1", 0},
      {"c2's poststats", "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c2", 1},
      {"after the last poststats", "=-=-=-=-=-= PERF HOST1 POSTSTATS", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t room = whole.find(c.lost_at);
    ASSERT_NE(room, std::string::npos);
    process_state().report_write_error = 0;
    process_state().tally.controllers_reported = 0;
    fake().clock = 1000000000;
    fake().events.clear();
    std::size_t written = 0;
    std::size_t events_at_loss = static_cast<std::size_t>(-1);
    fake().stdout_room = room + 10;
    fake().stdout_effect = [&](std::string_view text) {
      written += text.size();
      if (written > room + 10 && events_at_loss == static_cast<std::size_t>(-1)) {
        events_at_loss = fake().events.size();
      }
    };
    Ran ran = run();
    fake().stdout_effect = nullptr;
    ASSERT_TRUE(ran.end.has_value());
    EXPECT_EQ(ran.end->status, 1);
    ASSERT_NE(events_at_loss, static_cast<std::size_t>(-1));
    const std::vector<std::string> after(fake().events.begin() + events_at_loss,
                                         fake().events.end());
    EXPECT_THAT(after, ::testing::IsEmpty());
    EXPECT_EQ(process_state().tally.controllers_reported.load(), c.controllers_reported);
  }
  fake().stdout_room = static_cast<std::size_t>(-1);
}

// An end that would read as success does not, once the report was lost.
TEST_F(DriverTest, LostReportTurnsASuccessfulEndIntoAFailure) {
  EXPECT_EQ(finish_run(test::run_sink(), RunEnd{0, false}), 0);
  EXPECT_EQ(finish_run(test::run_sink(), RunEnd{3, false}), 3);
  process_state().report_write_error = 112;
  EXPECT_EQ(finish_run(test::run_sink(), RunEnd{0, false}), 1);
  EXPECT_EQ(finish_run(test::run_sink(), RunEnd{3, false}), 3);
}

}  // namespace
}  // namespace orvex
