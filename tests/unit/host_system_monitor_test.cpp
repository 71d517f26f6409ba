// The host system monitor on the fake counter seam: its paths, legend,
// header and rows, conversions, failures and the schedule of its rows.
#include "host/system_monitor.h"

#include "support/monitor_support.h"

namespace orvex {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Index i here, in kPathsTo4 and in kHeadings is one column, and the values given to row() follow
// the same order, so an entry moves in all of them or in none. Only the first four paths differ
// between the two lists.
const std::vector<std::string> kPathsFrom5 = {
    "\\Processor(_Total)\\% User Time",         "\\Processor(_Total)\\% Privileged Time",
    "\\Processor(_Total)\\% Processor Time",    "\\Processor(_Total)\\Interrupts/sec",
    "\\System\\Context Switches/sec",           "\\System\\File Read Operations/sec",
    "\\System\\File Write Operations/sec",      "\\System\\File Control Operations/sec",
    "\\System\\File Read Bytes/sec",            "\\System\\File Write Bytes/sec",
    "\\System\\File Control Bytes/sec"};
const std::vector<std::string> kPathsTo4 = {
    "\\System\\% Total User Time",              "\\System\\% Total Privileged Time",
    "\\System\\% Total Processor Time",         "\\System\\Total Interrupts/sec",
    "\\System\\Context Switches/sec",           "\\System\\File Read Operations/sec",
    "\\System\\File Write Operations/sec",      "\\System\\File Control Operations/sec",
    "\\System\\File Read Bytes/sec",            "\\System\\File Write Bytes/sec",
    "\\System\\File Control Bytes/sec"};
// The legend's spelling: "csw/s" stands here without padding.
const std::vector<std::string> kHeadings = {"   %usr", "   %sys", "   %cpu", " intr/s",
                                            "csw/s",   "FRops/s", "FWops/s", "FCops/s",
                                            "FR kb/s", "FW kb/s", "FC kb/s"};
// Written out rather than joined from kHeadings, because the header pads "csw/s" with two blanks
// to the seven characters of the other columns.
const std::string kHeader =
    "\t   %usr\t   %sys\t   %cpu\t intr/s\tcsw/s  \tFRops/s\tFWops/s\tFCops/s\tFR kb/s\tFW kb/s"
    "\tFC kb/s";

// Builds the exact text expected of a row. Seven is a minimum width: 37 is padded on the left,
// while 5000000000 keeps its ten digits and pushes the line wider.
std::string row(const std::string& label, const std::vector<long long>& values) {
  std::string line = label;
  for (long long v : values) line += format("\t%7lld", v);
  return line;
}

class SystemMonitorTest : public ::testing::Test {
 protected:
  // Three samples ten seconds apart give the labels "0 s", "10 s" and "20 s". A test may still
  // change the settings before it calls run().
  SystemMonitorTest() {
    settings_to_set().samples = 3;
    settings_to_set().sample_interval = 10;
    worker_ = test::worker_for(nullptr, test::kMonitorFile, "system");
  }
  FakePlatform& fake() { return scope_.fake(); }
  test::Streams run() {
    return test::captured([&] { run_system_monitor(*worker_, fake()); });
  }
  std::vector<std::string> lines() { return test::monitor_lines(fake()); }
  // The rows: what follows the eleven legend lines and the header.
  std::vector<std::string> rows() {
    // A fatal assertion cannot be used in a function that returns a value, so a short table is
    // reported and an empty list returned. That keeps all[11] and the iterator arithmetic within
    // bounds.
    std::vector<std::string> all = lines();
    EXPECT_GE(all.size(), 12u);
    if (all.size() < 12) return {};
    EXPECT_EQ(all[11], kHeader);
    return {all.begin() + 12, all.end()};
  }

  // Declared before worker_, so the fake platform exists before the worker is made and outlives
  // the fixture's hold on it.
  FakePlatformScope scope_;
  std::shared_ptr<BackgroundWorker> worker_;
};

TEST_F(SystemMonitorTest, MajorVersionChoosesThePathsTheLegendShows) {
  struct Case {
    int major;
    const std::vector<std::string>* paths;
  };
  // 4 and 5 are the two sides of the switch; 10 shows that later versions stay with the newer
  // paths.
  for (const Case& c : {Case{4, &kPathsTo4}, Case{5, &kPathsFrom5}, Case{10, &kPathsFrom5}}) {
    SCOPED_TRACE(c.major);
    // A fake for each case, so that the paths added and the count of closed queries belong to that
    // case alone.
    FakePlatformScope scope;
    settings_to_set().samples = 0;
    settings_to_set().sample_interval = 10;
    scope.fake().os_major = c.major;
    auto worker = test::worker_for(nullptr, test::kMonitorFile, "system");
    test::Streams s = test::captured([&] { run_system_monitor(*worker, scope.fake()); });
    EXPECT_THAT(scope.fake().counters.added, ElementsAreArray(*c.paths));
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < kHeadings.size(); ++i) {
      expected.push_back(kHeadings[i] + " \t== " + (*c.paths)[i]);
    }
    // With no samples: legend and header, no row.
    expected.push_back(kHeader);
    EXPECT_THAT(test::monitor_lines(scope.fake()), ElementsAreArray(expected));
    EXPECT_EQ(s.out + s.err, "");
    EXPECT_EQ(scope.fake().counters.closed, 1);
  }
}

// Round 0 is the baseline collect; row i reads round i + 1.
TEST_F(SystemMonitorTest, RowsTruncateAndConvertToKilobytesWithoutWrapping) {
  // The fixture's three samples would leave the last of the five readings unread.
  settings_to_set().samples = 4;
  auto& r = fake().counters.readings;
  // The fraction is dropped, not rounded: 37.9 gives 37, 99.99 gives 99 and 0.5 gives 0.
  r["\\Processor(_Total)\\% User Time"] = {{0, 0}, {37.9, 0}, {37.9, 0}, {99.99, 0}, {0.5, 0}};
  // Bytes divided by 1024, fraction dropped: 1023 gives 0 and 2047 gives 1. 3 x 2147483648 is
  // 6442450944, past 32 bits, and must come out as 6291456.
  r["\\System\\File Read Bytes/sec"] = {{0, 0}, {1024.0 * 1024, 0}, {1023, 0}, {3.0 * 2147483648.0, 0}, {2047, 0}};
  // When a list runs out its last reading repeats, so 8589934592 / 1024 = 8388608 stands in all
  // four rows.
  r["\\System\\File Write Bytes/sec"] = {{0, 0}, {8589934592.0, 0}};
  r["\\System\\Context Switches/sec"] = {{0, 0}, {5.0e9, 0}};
  // A negative value truncates toward zero: -1025 / 1024 gives -1, where rounding down would give
  // -2.
  r["\\System\\File Control Bytes/sec"] = {{0, 0}, {-1025, 0}};
  test::Streams s = run();
  EXPECT_EQ(s.out + s.err, "");
  EXPECT_THAT(rows(), ElementsAre(row("0 s", {37, 0, 0, 0, 5000000000, 0, 0, 0, 1024, 8388608, -1}),
                                  row("10 s", {37, 0, 0, 0, 5000000000, 0, 0, 0, 0, 8388608, -1}),
                                  row("20 s", {99, 0, 0, 0, 5000000000, 0, 0, 0, 6291456, 8388608, -1}),
                                  row("30 s", {0, 0, 0, 0, 5000000000, 0, 0, 0, 1, 8388608, -1})));
  // One baseline collect and one for each of the four rows.
  EXPECT_EQ(fake().counters.collects, 5);
}

TEST_F(SystemMonitorTest, MissingCounterReadsZeroWhileTheOthersSample) {
  const std::string missing = "\\Processor(_Total)\\% Privileged Time";
  fake().counters.add_status[missing] = static_cast<std::int32_t>(0xC0000BB8u);
  // The 55 is a trap: it would show in the second column if the rejected counter were still read.
  fake().counters.readings[missing] = {{0, 0}, {55, 0}};
  fake().counters.readings["\\Processor(_Total)\\% Processor Time"] = {{0, 0}, {12, 0}, {13, 0}};
  test::Streams s = run();
  EXPECT_EQ(s.out, "PdhAddCounter returns 0xc0000bb8\n\n\"" + missing +
                       "\" is not a valid counter path\n");
  EXPECT_EQ(s.err, "");
  std::vector<std::string> all = lines();
  ASSERT_GE(all.size(), 2u);
  // The legend keeps the rejected path, so the columns after it do not shift.
  EXPECT_EQ(all[1], "   %sys \t== " + missing);
  EXPECT_THAT(rows(), ElementsAre(row("0 s", {0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0}),
                                  row("10 s", {0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0}),
                                  row("20 s", {0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0})));
}

TEST_F(SystemMonitorTest, FailedCollectionRepeatsThePreviousRow) {
  // Indexed by collect, baseline first: the 7 fails round 2, which is the row "10 s". The readings
  // move on regardless, so 5 is never shown and the next row jumps from 4 to 6.
  fake().counters.collect_status = {0, 0, 7, 0};
  fake().counters.readings["\\System\\File Read Operations/sec"] = {{0, 0}, {4, 0}, {5, 0}, {6, 0}};
  run();
  EXPECT_THAT(rows(), ElementsAre(row("0 s", {0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0}),
                                  row("10 s", {0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0}),
                                  row("20 s", {0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0})));
}

// A fetch that fails keeps that column's value and the table goes on; the
// failure is logged once, however often it recurs.
TEST_F(SystemMonitorTest, FailedFetchKeepsTheValueAndIsLoggedOnce) {
  test::ScratchFolder scratch;
  process_state().error_log = scratch.file("error.log");
  settings_to_set().samples = 4;
  const std::string path = "\\System\\File Write Operations/sec";
  // The second member is the fetch's status. Rounds 2 and 3 fail with a value of 0, which must not
  // replace the 8.
  fake().counters.readings[path] = {{0, 0}, {8, 0}, {0, 0xC0000BC6}, {0, 0xC0000BC6}, {9, 0}};
  // A neighbour that counts up proves that collection went on during the failures.
  fake().counters.readings["\\System\\Context Switches/sec"] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
  test::Streams s = run();
  EXPECT_EQ(s.out + s.err, "");
  EXPECT_THAT(rows(), ElementsAre(row("0 s", {0, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0}),
                                  row("10 s", {0, 0, 0, 0, 2, 0, 8, 0, 0, 0, 0}),
                                  row("20 s", {0, 0, 0, 0, 3, 0, 8, 0, 0, 0, 0}),
                                  row("30 s", {0, 0, 0, 0, 4, 0, 9, 0, 0, 0, 0})));
  std::string log = test::read_file(process_state().error_log);
  EXPECT_THAT(log, HasSubstr(" : Perfmon: Win error: Unable to format pdh: " + path + " (0xc0000bc6)"));
  // First and last occurrence coincide, so there is just one. Both searches would also agree on
  // finding nothing, which the check above rules out.
  EXPECT_EQ(log.find("Unable to format pdh"), log.rfind("Unable to format pdh"));
}

TEST_F(SystemMonitorTest, NoQueryOrNoVersionLeavesNoTable) {
  fake().counters.open_status = 5;
  test::Streams s = run();
  EXPECT_EQ(s.out + s.err, "");
  EXPECT_THAT(fake().interpreted, IsEmpty());

  // Now the query opens but the version is missing, so the run ends before a path is added.
  fake().counters.open_status = 0;
  fake().os_major = -1;
  s = run();
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.err, "Perfmon: Unable to get Windows version (the system gave none)\n");
  EXPECT_THAT(fake().interpreted, IsEmpty());
  EXPECT_THAT(fake().counters.added, IsEmpty());
  // The count spans both runs: the query that opened is closed on the early exit, and the failed
  // open adds none.
  EXPECT_EQ(fake().counters.closed, 1);
}

// Every echo costs the fake clock 50 ms, as a child of the interpreter does.
// Row i is written baseline + F x (i + 1) after the baseline all the same:
// the cost never adds up and the last label is as true as the first.
TEST(SystemMonitorSchedule, RowsFallDueOnTheirAbsoluteDeadlines) {
  struct Case {
    const char* minutes;
    int rows;
    int interval;
  };
  // The last rows fall due at 58 s and 290 s, inside the one and five minutes asked for.
  for (const Case& c : {Case{"1", 58, 1}, Case{"5", 29, 10}}) {
    SCOPED_TRACE(c.minutes);
    FakePlatformScope scope;
    FakePlatform& fake = scope.fake();
    test::settings_after({"-t", c.minutes});
    std::vector<std::pair<std::string, long long>> written;
    // The time is noted before the 50 ms are spent, so it is the moment the echo starts. The
    // twelve lines before the rows cost 600 ms, less than the shortest interval.
    fake.interpreter_script = [&](const std::string& line) {
      written.emplace_back(line, fake.monotonic_ms());
      fake.sleep_ms(50);
      return 0;
    };
    // Times are compared exactly below, so nothing may advance the fake clock between here and the
    // baseline collect.
    long long baseline = fake.monotonic_ms();
    auto worker = test::worker_for(nullptr, test::kMonitorFile, "system");
    test::captured([&] { run_system_monitor(*worker, fake); });
    ASSERT_EQ(written.size(), 12u + c.rows);
    for (int i = 0; i < c.rows; ++i) {
      const auto& [line, at] = written[12 + i];
      // The label is one interval behind the clock: at interval 10, row 2 says "20 s" and is
      // written 30000 ms after the baseline.
      EXPECT_EQ(line.rfind("echo " + std::to_string(c.interval * i) + " s\t", 0), 0u) << line;
      EXPECT_EQ(at - baseline, 1000LL * c.interval * (i + 1)) << line;
    }
  }
}

TEST(SystemMonitorTable, OnlyTheByteColumnsConvert) {
  // The heading decides the conversion while the path says what is counted; this holds the two
  // together when a column is added or renamed.
  for (const SystemColumn& column : kSystemTable) {
    std::string path = column.path;
    EXPECT_EQ(is_system_kb_heading(column.heading), path.find("Bytes/sec") != std::string::npos)
        << column.heading;
  }
}

}  // namespace
}  // namespace orvex
