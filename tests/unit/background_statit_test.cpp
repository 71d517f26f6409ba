// The stutter statit worker: its arithmetic from the sampling settings, and
// what its body writes, on the fake clock.
#include "background/stutter_statit.h"

#include "core/time_stamps.h"
#include "exec/command_lines.h"
#include "support/background_support.h"

namespace orvex {
namespace {

using ::testing::ElementsAreArray;

// Checks the plan computed from the sampling settings, then the command lines that a worker body
// following such a plan hands to the fake interpreter. The table test turns arguments into
// settings and compares the resulting plan field by field. The fixture tests change the settings
// first, run the body on the test's own thread, and then read the lines, sleeps and stderr text
// that the fakes recorded. Worker and expected lines share one path and the current record, so
// both must be set before the body runs.
struct PlanCase {
  std::vector<std::string> args;
  StatitMode statit_mode;
  int w, h, n;
  bool long_report, first_half, run_slices, separator;
};

TEST(StatitPlan, WorkedValuesAndEveryCase) {
  constexpr StatitMode kStutter = StatitMode::stutter;
  constexpr StatitMode kOneReport = StatitMode::one_report;
  const PlanCase cases[] = {
      // The worked values, default and -K.
      {{"-f", "c1"}, kStutter, 120, 60, 4, true, true, true, true},
      {{"-f", "c1", "-K"}, kStutter, 120, 120, 10, false, true, true, false},
      {{"-t", "1"}, kStutter, 58, 0, 27, true, true, true, true},
      {{"-t", "1", "-K"}, kStutter, 58, 58, 56, false, true, true, false},
      {{"-t", "2"}, kStutter, 110, 55, 3, true, true, true, true},
      {{"-t", "2", "-K"}, kStutter, 110, 110, 9, false, true, true, false},
      {{"-t", "5"}, kStutter, 290, 145, 12, true, true, true, true},
      {{"-t", "5", "-K"}, kStutter, 290, 290, 27, false, true, true, false},
      {{"-t", "10"}, kStutter, 570, 285, 7, true, true, true, true},
      {{"-t", "10", "-K"}, kStutter, 570, 570, 17, false, true, true, false},
      // -k: the whole period, no slices.
      {{"-t", "2", "-k"}, kStutter, 110, 55, 3, true, false, false, true},
      // -H with stutter: no long report, S - 2 slices after the separator.
      {{"-t", "3", "-H", "5"}, kStutter, 160, 64, 30, false, true, true, true},
      // -H with -k: the whole period, and N reads -1.
      {{"-t", "3", "-H", "5", "-k"}, kStutter, 160, 64, -1, true, false, false, true},
      // Mode 1: one whole report without -K or -H, nothing with them.
      {{"-t", "2"}, kOneReport, 110, 55, 3, true, false, false, true},
      {{"-t", "2", "-K"}, kOneReport, 110, 110, 9, false, false, false, false},
      {{"-t", "3", "-H", "5"}, kOneReport, 160, 64, 30, false, false, false, true},
      // Too few samples for a slice.
      {{"-t", "3", "-H", "60"}, kStutter, 120, 60, 0, false, true, false, true},
  };
  for (const PlanCase& c : cases) {
    // A new scope per row, opened before the arguments are applied, so one row's options do not
    // carry over into the next.
    FakePlatformScope scope;
    const RunSettings& run = test::settings_after(c.args);
    StatitPlan p = plan_stutter_statit(run, c.statit_mode);
    // Names the row by its arguments and mode, since a failure inside the loop would otherwise not
    // tell which case it was.
    std::string name = ::testing::PrintToString(c.args) + " mode " + std::to_string(static_cast<int>(c.statit_mode));
    EXPECT_EQ(p.whole_seconds, c.w) << name;
    EXPECT_EQ(p.first_half_seconds, c.h) << name;
    EXPECT_EQ(p.slices, c.n) << name;
    EXPECT_EQ(p.long_report, c.long_report) << name;
    // Whether the report covers the first half matters only when there is a long report, so rows
    // without one leave that column unchecked.
    if (p.long_report) {
      EXPECT_EQ(p.first_half, c.first_half) << name;
    }
    EXPECT_EQ(p.run_slices, c.run_slices) << name;
    // Likewise the separator column counts only when slices run; the -k rows hold a value there
    // that is not compared.
    if (p.run_slices) {
      EXPECT_EQ(p.separator, c.separator) << name;
    }
  }
}

class StatitBodyTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ControllerRecord& c = add_controller("c1");
    c.priv_prefix = "priv set -q diag ;";
    path = "C:\\T\\orvex\\1\\c1\\statit.out";
  }
  // Runs the body on this thread; what it handed to the interpreter.
  std::vector<std::string> run_body(StatitMode statit_mode = StatitMode::stutter) {
    // The mode travels in the controller record, not as an argument to the body, so it has to be
    // set before the run.
    test::current_record().statit_mode = statit_mode;
    auto worker = test::worker_for(&test::current_record(), path);
    // Capture surrounds just the body, so err holds its debug lines and nothing from the setup.
    testing::internal::CaptureStderr();
    run_stutter_statit(*worker);
    err = testing::internal::GetCapturedStderr();
    return fake().interpreted;
  }
  std::string stamp(long long at) const { return format_gmt_stamp(at); }
  // Built with the same statit_line function from the current record, so these follow the record's
  // prefix; the literal check in the first body test pins the actual text.
  std::string begin_line() const { return statit_line(test::current_record(), StatitStep::begin, path); }
  std::string end_line() const { return statit_line(test::current_record(), StatitStep::end, path); }

  std::string path;
  std::string err;
};

TEST_F(StatitBodyTest, LongReportThenSlicesLineForLine) {
  RunSettings& run = settings_to_set();
  run.sample_interval = 2;
  run.samples = 6;  // H = 6, N = 1
  // Well above the 6 + 2 seconds this run sleeps, so the period limit does not cut off the slice.
  run.sampling_seconds = 100;
  // Taken before the run because the body's sleeps move the fake clock; the expected stamps are
  // offsets from this start.
  const long long t0 = fake().clock;
  const std::string p = " >> " + path;
  EXPECT_THAT(run_body(), ElementsAreArray({
                              "echo ---- statit first 1/2 --- 6 seconds ----" + p,
                              "echo Begin: " + stamp(t0) + p,
                              begin_line(),
                              end_line(),
                              "echo End: " + stamp(t0 + 6) + p,
                              "echo ..." + p,
                              "echo ---- statit --- 1 ----" + p,
                              "echo Begin: " + stamp(t0 + 6) + p,
                              begin_line(),
                              end_line(),
                              "echo End: " + stamp(t0 + 8) + p,
                          }));
  EXPECT_EQ(begin_line(), "rsh.exe c1 -l root -n \"priv set -q diag ; statit -b \">> " + path + " 2> NUL");
  // One sleep between begin and end of the long report, one for the slice: 6 s and 2 s, which also
  // explain the stamps at t0 + 6 and t0 + 8.
  EXPECT_THAT(fake().sleeps, ElementsAreArray({6000ul, 2000ul}));
}

TEST_F(StatitBodyTest, WholePeriodTitleHasTwoBlanksAndNoSlicesFollow) {
  RunSettings& run = settings_to_set();
  run.sample_interval = 10;
  run.samples = 11;
  run.stutter_statit = 0;  // -k
  std::vector<std::string> lines = run_body();
  // Title, opening stamp, begin, end and closing stamp. It must be an ASSERT, as lines[0] is read
  // next.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "echo ---- statit  --- 110 seconds ---- >> " + path);
  EXPECT_THAT(fake().sleeps, ElementsAreArray({110000ul}));
}

TEST_F(StatitBodyTest, FullStutterOnModeOneWritesNothing) {
  RunSettings& run = settings_to_set();
  run.full_stutter_statit = 1;
  // Mode 1 asks for one whole report and full stutter drops the long report, so neither part is
  // left to write, as in the table's -K row for that mode.
  EXPECT_TRUE(run_body(StatitMode::one_report).empty());
}

TEST_F(StatitBodyTest, SlicesCountFromOneAndStopOnceThePeriodIsUsed) {
  RunSettings& run = settings_to_set();
  run.full_stutter_statit = 1;  // N = S - 2 = 10 slices of 10 s, no long report
  // The elapsed time is 10, 20, then 30 seconds after successive slices, so the third still starts
  // under 25 and a fourth does not.
  run.sampling_seconds = 25;
  run.debug = 1;
  // A wall clock set back an hour in the first slice must not stretch the period.
  fake().interpreter_script = [this](const std::string& line) {
    // Shifts once, as the first slice ends. A body that measured by wall time would then see a
    // negative elapsed time and run on through all 10 slices.
    if (line == end_line() && fake().wall_clock_shift == 0) fake().wall_clock_shift = -3600;
    return 0;
  };
  std::vector<std::string> lines = run_body();
  std::vector<std::string> titles;
  for (const std::string& line : lines) {
    // rfind with position 0 is a prefix test, so this keeps the slice titles and drops stamps and
    // statit commands.
    if (line.rfind("echo ---- statit --- ", 0) == 0) titles.push_back(line);
  }
  const std::string p = " ---- >> " + path;
  EXPECT_THAT(titles, ElementsAreArray({"echo ---- statit --- 1" + p, "echo ---- statit --- 2" + p,
                                        "echo ---- statit --- 3" + p}));
  // The last slice that ran is whole, and no separator precedes the first.
  EXPECT_EQ(lines.back().rfind("echo End: ", 0), 0u);
  // Three slices of five lines each; a separator or a partly written slice would change the total.
  EXPECT_EQ(lines.size(), 15u);
  // Compared as exact text, so the spelling in these messages is part of what is checked.
  EXPECT_EQ(err,
            "DEBUG: Start fbackground_stutter thread\n"
            "DEBUG: fbackground_stutter_thread: exitting early b/c total histo_time was exceeded!\n"
            "DEBUG: End fbackground_stutter_thread\n");
}

TEST_F(StatitBodyTest, ATellToStopEndsTheFileWhereItIs) {
  RunSettings& run = settings_to_set();
  run.sample_interval = 2;
  run.samples = 6;
  // Built here instead of through run_body because the script below needs the worker's control to
  // set the stop flag.
  auto worker = test::worker_for(&test::current_record(), path);
  fake().interpreter_script = [&](const std::string& line) {
    // Set while the begin command is being run, so that line is still recorded and the body meets
    // the flag before its sleep.
    if (line == begin_line()) worker->control.stop = true;
    return 0;
  };
  run_stutter_statit(*worker);
  // Title, stamp, begin: no end, no closing stamp, no slice.
  EXPECT_EQ(fake().interpreted.size(), 3u);
  // The stop is noticed before the report's wait starts, not after sleeping through it.
  EXPECT_TRUE(fake().sleeps.empty());
}

}  // namespace
}  // namespace orvex
