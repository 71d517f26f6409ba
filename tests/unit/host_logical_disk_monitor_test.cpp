// The host logical disk monitor on the fake counter seam: discovery of the
// disks from the expanded paths, their slots, the three formats and the
// conversions, and every failure before the first sample.
#include "host/logical_disk_monitor.h"

#include "support/monitor_support.h"

namespace orvex {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The order is the column order: the tests index this list, kHeadings and kDiskTable by the same
// position. Columns 3 to 5 are queue lengths, 6 to 8 seconds and 12 to 17 bytes, so moving an
// entry breaks the format checks and the substr offsets further down.
const std::vector<std::string> kCounters = {
    "% Disk Time", "% Disk Read Time", "% Disk Write Time", "Avg. Disk Queue Length",
    "Avg. Disk Read Queue Length", "Avg. Disk Write Queue Length", "Avg. Disk sec/Transfer",
    "Avg. Disk sec/Read", "Avg. Disk sec/Write", "Disk Transfers/sec", "Disk Reads/sec",
    "Disk Writes/sec", "Disk Bytes/sec", "Disk Read Bytes/sec", "Disk Write Bytes/sec",
    "Avg. Disk Bytes/Transfer", "Avg. Disk Bytes/Read", "Avg. Disk Bytes/Write"};
// Parallel to kCounters: entry c heads the column of counter c, and samples() pairs the two to
// build the expected legend.
const std::vector<std::string> kHeadings = {"%DT",   "%DRT",  "%DWT",  "aQL",   "aRQL",  "aWQL",
                                            "aS/x",  "aS/Rd", "aS/Wr", "xfr/s", "r/s",   "w/s",
                                            "KB/s",  "rKB/s", "wKB/s", "aKB/x", "aKB/r", "aKB/w"};
// Sixteen blanks, then each heading padded to eight characters. The blanks after the last heading
// are part of the expected text.
const std::string kHeader =
    "                %DT     %DRT    %DWT    aQL     aRQL    aWQL    aS/x    aS/Rd   aS/Wr   "
    "xfr/s   r/s     w/s     KB/s    rKB/s   wKB/s   aKB/x   aKB/r   aKB/w   ";
// The value is above the largest positive int32, so it needs the cast; the monitor's message shows
// the same bits as 0xc0000bd3.
constexpr std::int32_t kNotImplemented = static_cast<std::int32_t>(0xC0000BD3u);

// Gives the English path without a machine name. It serves both as an entry in the expanded list
// and as the key for readings and add_status, so the spelling must match exactly.
std::string path(const std::string& instance, const std::string& counter) {
  return "\\LogicalDisk(" + instance + ")\\" + counter;
}

// Every counter of each disk, plus one the table does not know.
std::vector<std::string> disk_paths(const std::vector<std::string>& instances) {
  // Paths are grouped by counter, then by disk: with n disks, the first n entries are their "%
  // Disk Time" paths. The ordering test overwrites entries 0 to 2 on that basis.
  std::vector<std::string> paths;
  for (const std::string& counter : kCounters) {
    for (const std::string& instance : instances) paths.push_back(path(instance, counter));
  }
  for (const std::string& instance : instances) paths.push_back(path(instance, "% Idle Time"));
  return paths;
}

// A line of zeros for the disk at the label, in the three formats.
std::string zero_line(const std::string& instance, const std::string& label) {
  // The name is right-aligned to at least eight characters, then come a blank, the label and cells
  // of eight. For "C:" and "0s" the first cell starts at 8 + 1 + 2 = 11, for "10s" at 12; the
  // offsets in the tests below are counted this way.
  return format("%8s %s", instance.c_str(), label.c_str()) +
         "       0       0       0     0.0     0.0     0.0  0.0000  0.0000  0.0000"
         "       0       0       0       0       0       0       0       0       0";
}

class DiskMonitorTest : public ::testing::Test {
 protected:
  DiskMonitorTest() {
    // Two samples ten seconds apart give the labels 0s and 10s. A test that wants another count
    // changes it before run().
    settings_to_set().samples = 2;
    settings_to_set().sample_interval = 10;
    worker_ = test::worker_for(nullptr, test::kMonitorFile, "ldisk");
  }
  FakePlatform& fake() { return scope_.fake(); }
  void expand_to(const std::vector<std::string>& paths) {
    // The fields are the status, the paths, and paths that turn up only after the list has been
    // sized.
    fake().counters.expansions[kDiskWildcard] = {0, paths, {}};
  }
  test::Streams run() {
    return test::captured([&] { run_logical_disk_monitor(*worker_, fake()); });
  }
  std::vector<std::string> lines() { return test::monitor_lines(fake()); }
  // What follows the eighteen legend lines.
  std::vector<std::string> samples() {
    // The size check is an EXPECT with an early return because an ASSERT can't be used in a
    // function that returns a value. Without the return, the iterators below would run past the
    // end of a short list.
    std::vector<std::string> all = lines();
    EXPECT_GE(all.size(), 18u);
    if (all.size() < 18) return {};
    std::vector<std::string> legend;
    for (std::size_t c = 0; c < kCounters.size(); ++c) legend.push_back(kHeadings[c] + " \t== " + kCounters[c]);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 18), legend);
    return {all.begin() + 18, all.end()};
  }
  // Nothing sampled, nothing written: the monitor ended before its table.
  void expect_no_table() {
    EXPECT_THAT(fake().interpreted, IsEmpty());
    EXPECT_EQ(fake().counters.collects, 0);
    // Equal counts mean that no query is left open on the way out.
    EXPECT_EQ(fake().counters.closed, fake().counters.opened);
  }

  // Declared before worker_, so it is destroyed after it and the worker is released while the fake
  // platform still exists.
  FakePlatformScope scope_;
  std::shared_ptr<BackgroundWorker> worker_;
};

// The disks appear in the order of their "% Disk Time" paths, each line
// with its own values; rounds are the baseline, then one per sample.
TEST_F(DiskMonitorTest, DisksInDiscoveryOrderWithTheirFormatsAndConversions) {
  // The other counters keep _Total first. Only the "% Disk Time" entries are reordered below, so
  // the order C:, D:, _Total in the output can come from nowhere else.
  std::vector<std::string> paths = disk_paths({"_Total", "C:", "D:"});
  // "% Disk Time" listed for C:, D:, then _Total.
  paths[0] = path("C:", "% Disk Time");
  paths[1] = path("D:", "% Disk Time");
  paths[2] = path("_Total", "% Disk Time");
  expand_to(paths);
  // Each reading is a value and a status, one per collection. The last entry holds for later
  // rounds: the queue length 1.5 has two entries but is expected in both samples. A counter with
  // no entry reads 0.
  auto& r = fake().counters.readings;
  // Integer cells are cut, not rounded: 37.9 shows as 37 and 99.99 as 99.
  r[path("C:", "% Disk Time")] = {{0, 0}, {37.9, 0}, {99.99, 0}};
  r[path("C:", "Avg. Disk Queue Length")] = {{0, 0}, {1.5, 0}};
  r[path("C:", "Avg. Disk sec/Transfer")] = {{0, 0}, {0.0123, 0}};
  // Byte counters are divided by 1024 before the cut: 2 MiB gives 2048, the 1023 below gives 0,
  // and 1536 gives 1.
  r[path("C:", "Disk Bytes/sec")] = {{0, 0}, {2.0 * 1024 * 1024, 0}};
  r[path("C:", "Disk Read Bytes/sec")] = {{0, 0}, {1023, 0}};
  r[path("C:", "Avg. Disk Bytes/Read")] = {{0, 0}, {1536, 0}};
  r[path("C:", "Disk Reads/sec")] = {{0, 0}, {12.7, 0}};
  // Decimal cells are rounded, unlike the integer ones: 0.04 shows as 0.0 and 0.06 as 0.1.
  r[path("D:", "Avg. Disk Write Queue Length")] = {{0, 0}, {0.04, 0}, {0.06, 0}};
  r[path("D:", "Avg. Disk sec/Read")] = {{0, 0}, {0.00005, 0}};
  // 5.0e12 / 1024 is 4882812500, which is beyond 32 bits and ten digits long. The cell grows past
  // its eight characters and touches the 0 before it, with nothing cut off.
  r[path("_Total", "Disk Write Bytes/sec")] = {{0, 0}, {5.0e12, 0}};
  // This counter is not in the table, so its 55 must not show up in any cell.
  r[path("C:", "% Idle Time")] = {{0, 0}, {55, 0}};
  test::Streams s = run();
  EXPECT_EQ(s.out + s.err, "");
  // Only the label and the disk time differ between C:'s two lines; its other readings repeat
  // their last entry.
  auto c_line = [](const char* label, const char* disk_time) {
    return std::string("      C: ") + label + disk_time +
           "       0       0     1.5     0.0     0.0  0.0123  0.0000  0.0000       0      12       0"
           "    2048       0       0       0       1       0";
  };
  const std::string d_rest =
      "       0       0       0     0.0     0.0     %s  0.0000  0.0001  0.0000       0       0       0"
      "       0       0       0       0       0       0";
  const std::string total_rest =
      "       0       0       0     0.0     0.0     0.0  0.0000  0.0000  0.0000       0       0       0"
      "       0       04882812500       0       0       0";  // wider than its 8
  EXPECT_THAT(samples(),
              ElementsAre(kHeader, c_line("0s", "      37"),
                          "      D: 0s" + format(d_rest.c_str(), "0.0"),
                          "  _Total 0s" + total_rest,
                          kHeader, c_line("10s", "      99"),
                          "      D: 10s" + format(d_rest.c_str(), "0.1"),
                          "  _Total 10s" + total_rest));
  // Every listed path but the unknown counter is in the query.
  EXPECT_EQ(fake().counters.added.size(), 3u * 18);
}

// A German host answers the expansion in its own language, with its machine
// and counter names that hold parentheses of their own; the disks are found
// all the same and their counters added by the English paths, in column order.
TEST_F(DiskMonitorTest, HostInAnotherLanguageShowsItsDisks) {
  // Eighteen names in column order, then two that have no column. The literals are split after
  // \xdc because a hex escape takes in all hex digits that follow, and the "be" of the next word
  // would become part of it.
  const std::vector<std::string> german = {
      "Zeit (%)", "Prozentuale Lesezeit", "Prozentuale Schreibzeit",
      "Durchschnittl. Warteschlangenl\xe4nge", "Durchschnittl. Lesewarteschlangenl\xe4nge",
      "Durchschnittl. Schreibwarteschlangenl\xe4nge", "Mittlere Sek./\xdc" "bertragung",
      "Mittlere Sek./Lesevorgang", "Mittlere Sek./Schreibvorgang", "\xdc" "bertragungen/s",
      "Lesevorg\xe4nge/s", "Schreibvorg\xe4nge/s", "Bytes/s", "Lesebytes/s", "Schreibbytes/s",
      "Mittlere Bytes/\xdc" "bertragung", "Mittlere Bytes/Lesevorgang",
      "Mittlere Bytes/Schreibvorgang", "Freier Speicherplatz (%)", "Leerlaufzeit (%)"};
  const std::vector<std::string> disks = {"C:", "D:", "_Total"};
  std::vector<std::string> paths;
  // Grouped by disk here, whereas disk_paths groups by counter, so discovery may not rely on
  // either grouping.
  for (const std::string& disk : disks) {
    for (const std::string& counter : german) {
      paths.push_back("\\\\HOST\\Logischer Datentr\xe4ger(" + disk + ")\\" + counter);
    }
  }
  expand_to(paths);
  // The machine name from the expanded path is kept in front of the English path, so the readings
  // are keyed with it too.
  auto english = [](const std::string& disk, const std::string& counter) {
    return "\\\\HOST" + path(disk, counter);
  };
  auto& r = fake().counters.readings;
  r[english("C:", "% Disk Time")] = {{0, 0}, {37.9, 0}};
  r[english("D:", "Avg. Disk Queue Length")] = {{0, 0}, {1.5, 0}};
  r[english("_Total", "Disk Bytes/sec")] = {{0, 0}, {2.0 * 1024 * 1024, 0}};
  settings_to_set().samples = 1;
  test::Streams s = run();
  EXPECT_EQ(s.out + s.err, "");
  // The whole list is compared, order included: 3 disks with 18 counters each, and nothing for the
  // two names without a column.
  std::vector<std::string> added;
  for (const std::string& disk : disks) {
    for (const std::string& counter : kCounters) added.push_back(english(disk, counter));
  }
  EXPECT_EQ(fake().counters.added, added);
  std::string c_line = zero_line("C:", "0s");
  // Cell c starts at 11 + 8 * c: column 0 is %DT here, 3 is aQL at 35, and 12 is KB/s at 107.
  c_line.replace(11, 8, "      37");
  std::string d_line = zero_line("D:", "0s");
  d_line.replace(11 + 3 * 8, 8, "     1.5");
  std::string total_line = zero_line("_Total", "0s");
  total_line.replace(11 + 12 * 8, 8, "    2048");
  EXPECT_THAT(samples(), ElementsAre(kHeader, c_line, d_line, total_line));
}

TEST(DiskFormats, ClassFollowsTheCounterAndConversionTheHeading) {
  for (std::size_t c = 0; c < kDiskColumns; ++c) {
    const std::string counter = kDiskTable[c].counter;
    const std::string heading = kDiskTable[c].heading;
    EXPECT_EQ(counter, kCounters[c]);
    EXPECT_EQ(heading, kHeadings[c]);
    DiskFormat expected = c >= 6 && c <= 8   ? DiskFormat::four_decimals
                          : c >= 3 && c <= 5 ? DiskFormat::one_decimal
                                             : DiskFormat::integer;
    EXPECT_EQ(disk_format(counter), expected) << counter;
    EXPECT_EQ(disk_conversion(heading), c >= 12 ? 1.0 / 1024 : 1.0) << heading;
  }
  // The cut is toward zero, so -37.9 gives -37 and not -38. A value too large for the integer type
  // is shown as 0, since casting it would be undefined.
  EXPECT_EQ(format_disk_value(DiskFormat::integer, -37.9), "     -37");
  EXPECT_EQ(format_disk_value(DiskFormat::integer, 1.0e300), "       0");
}

// A list longer than the first buffer is expanded again at the size the
// platform asks for, plus one; there is no cap on the paths (30 disks take
// 570 of them), only on the disks.
TEST_F(DiskMonitorTest, ListBeyondTheFirstBufferIsExpandedAgainAtItsSize) {
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) names.push_back("HarddiskVolume" + std::to_string(i));
  expand_to(disk_paths(names));
  test::Streams s = run();
  EXPECT_EQ(s.out + s.err, "");
  // Starts at one for the terminator that closes the whole list; each path then adds its length
  // and its own terminator.
  std::size_t list = 1;
  for (const std::string& p : disk_paths(names)) list += p.size() + 1;
  EXPECT_THAT(fake().counters.expand_lengths, ElementsAre(kFirstExpansionLength, list + 1));
  std::vector<std::string> lines = samples();
  ASSERT_EQ(lines.size(), 2u * 31);
  EXPECT_EQ(lines[1], zero_line("HarddiskVolume0", "0s"));
  EXPECT_EQ(lines[61], zero_line("HarddiskVolume29", "10s"));
}

TEST_F(DiskMonitorTest, ExpansionThatFailsEndsWithItsStatus) {
  struct Case {
    CounterExpansion expansion;
    std::string message;
  };
  std::vector<std::string> many;
  // The path has 28 characters, 29 with its terminator, so a hundred of them need 2901 with the
  // closing one. That forces the second expansion, in which the path for E: appears.
  for (int i = 0; i < 2000 / 20; ++i) many.push_back(path("C:", "% Disk Time"));
  // The second case returns a usable path together with status 5: the status decides, and the path
  // is not used.
  const Case cases[] = {
      {{kNotImplemented, {}, {}}, "Perfmon: Unable to expand the logical disk counters: 0xc0000bd3\n"},
      {{5, {path("C:", "% Disk Time")}, {}}, "Perfmon: Unable to expand the logical disk counters: 0x5\n"},
      // A disk that appears between sizing and retry: still more data.
      {{0, many, {path("E:", "% Disk Time")}},
       "Perfmon: Unable to expand the logical disk counters: 0x800007d2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FakePlatformScope scope;
    settings_to_set().samples = 2;
    scope.fake().counters.expansions[kDiskWildcard] = c.expansion;
    auto worker = test::worker_for(nullptr, test::kMonitorFile, "ldisk");
    test::Streams s = test::captured([&] { run_logical_disk_monitor(*worker, scope.fake()); });
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.err, c.message);
    EXPECT_THAT(scope.fake().interpreted, IsEmpty());
    EXPECT_THAT(scope.fake().counters.added, IsEmpty());
  }
}

TEST_F(DiskMonitorTest, HundredDisksAreTheLimit) {
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("V" + std::to_string(i));
  expand_to({});
  // A "% Disk Time" path alone is enough for a disk to be found and given a line.
  for (const std::string& n : names) fake().counters.expansions[kDiskWildcard].paths.push_back(path(n, "% Disk Time"));
  test::Streams s = run();
  EXPECT_EQ(s.out + s.err, "");
  // Two samples of one header and 100 disks; the hundredth disk is still accepted.
  EXPECT_EQ(samples().size(), 2u * 101);

  FakePlatformScope scope;
  settings_to_set().samples = 2;
  // The 101st disk ends the run before a counter is added or a legend line written, so the list is
  // not shortened to the limit.
  names.push_back("V100");
  scope.fake().counters.expansions[kDiskWildcard] = {0, {}, {}};
  for (const std::string& n : names) scope.fake().counters.expansions[kDiskWildcard].paths.push_back(path(n, "% Disk Time"));
  auto worker = test::worker_for(nullptr, test::kMonitorFile, "ldisk");
  s = test::captured([&] { run_logical_disk_monitor(*worker, scope.fake()); });
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.err, "Perfmon: Too many logical disks\n");
  EXPECT_THAT(scope.fake().interpreted, IsEmpty());
  EXPECT_THAT(scope.fake().counters.added, IsEmpty());
}

// Failures while finding and adding the counters, each with its stream.
TEST_F(DiskMonitorTest, FailuresBeforeTheFirstSampleLeaveNoTable) {
  struct Case {
    std::vector<std::string> paths;
    // The path whose adding fails; empty when the case fails earlier, while the instance names are
    // read.
    std::string add_fails;
    std::string out, err;
  };
  // The first two cases list a good path before the bad one: one malformed path ends the monitor
  // even when a disk has already been found.
  const Case cases[] = {
      {{path("C:", "% Disk Time"), "\\LogicalDisk\\% Disk Time"}, "", "",
       "Perfmon: ldisk instance name not found: \\LogicalDisk\\% Disk Time\n"},
      {{path("C:", "% Disk Time"), ")\\LogicalDisk(C:\\% Disk Time"}, "", "",
       "Perfmon: ldisk instance name not found: )\\LogicalDisk(C:\\% Disk Time\n"},
      // The instance is in the object part, not in the counter's own parentheses.
      {{"\\\\HOST\\Logischer Datentr\xe4ger(C:\\Zeit (%)"}, "", "",
       "Perfmon: ldisk instance name not found: \\\\HOST\\Logischer Datentr\xe4ger(C:\\Zeit (%)\n"},
      {{"\\\\HOST"}, "", "", "Perfmon: ldisk instance name not found: \\\\HOST\n"},
      {{path("C:", "% Disk Time"), path("C:", "Disk Reads/sec")}, path("C:", "Disk Reads/sec"), "",
       "Perfmon: PdhAddCounter returns 0xc0000bb8\n"
       "Perfmon: \"\\LogicalDisk(C:)\\Disk Reads/sec\" is not a valid counter path\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out + c.err);
    FakePlatformScope scope;
    settings_to_set().samples = 2;
    scope.fake().counters.expansions[kDiskWildcard] = {0, c.paths, {}};
    if (!c.add_fails.empty()) {
      scope.fake().counters.add_status[c.add_fails] = static_cast<std::int32_t>(0xC0000BB8u);
    }
    auto worker = test::worker_for(nullptr, test::kMonitorFile, "ldisk");
    test::Streams s = test::captured([&] { run_logical_disk_monitor(*worker, scope.fake()); });
    EXPECT_EQ(s.out, c.out);
    EXPECT_EQ(s.err, c.err);
    EXPECT_THAT(scope.fake().interpreted, IsEmpty());
    EXPECT_EQ(scope.fake().counters.collects, 0);
  }
}

// HarddiskVolume1 is a part of HarddiskVolume10's name, and listed first;
// each keeps its own counters.
TEST_F(DiskMonitorTest, EachDiskTakesOnlyItsOwnCounters) {
  expand_to(disk_paths({"HarddiskVolume1", "HarddiskVolume10"}));
  // The two disks get values in different columns, so a counter given to the wrong disk shows up
  // as a wrong cell in both lines.
  fake().counters.readings[path("HarddiskVolume10", "Disk Reads/sec")] = {{0, 0}, {7, 0}};
  fake().counters.readings[path("HarddiskVolume1", "% Disk Time")] = {{0, 0}, {3, 0}};
  run();
  std::vector<std::string> lines = samples();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1].substr(0, 27), "HarddiskVolume1 0s       3 ");
  // The offset is the length of the name plus a blank and "0s": 15 + 3 = 18 here, and 19 for
  // HarddiskVolume10. Column 10 is r/s.
  EXPECT_EQ(lines[1].substr(18 + 10 * 8, 8), "       0");
  EXPECT_EQ(lines[2].substr(0, 28), "HarddiskVolume10 0s       0 ");
  EXPECT_EQ(lines[2].substr(19 + 10 * 8, 8), "       7");
}

// A failed collection repeats the last values; a failed fetch reads 0.
TEST_F(DiskMonitorTest, FailedCollectionRepeatsAndFailedFetchReadsZero) {
  settings_to_set().samples = 3;
  expand_to(disk_paths({"C:"}));
  // One status per collection: the baseline, then the samples at 0s, 10s and 20s. The one at 10s
  // fails.
  fake().counters.collect_status = {0, 0, 9, 0};
  auto& r = fake().counters.readings;
  // At 10s the line repeats 4 and not the 5 of the failed round. At 20s the collection succeeds
  // but this counter's own status is an error, so its cell is 0 and not an older value.
  r[path("C:", "Disk Writes/sec")] = {{0, 0}, {4, 0}, {5, 0}, {0, 0xC0000BC6}};
  test::Streams s = run();
  EXPECT_EQ(s.out + s.err, "");
  std::vector<std::string> lines = samples();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1].substr(11 + 11 * 8, 8), "       4");
  EXPECT_EQ(lines[3].substr(12 + 11 * 8, 8), "       4");
  EXPECT_EQ(lines[5], zero_line("C:", "20s"));
}

TEST_F(DiskMonitorTest, HostWithoutDiskCountersWritesLegendAndHeaders) {
  // An empty list with status 0 is no error: the legend and one header per sample are still
  // written.
  expand_to({});
  settings_to_set().samples = 3;
  test::Streams s = run();
  EXPECT_EQ(s.out + s.err, "");
  EXPECT_THAT(samples(), ElementsAre(kHeader, kHeader, kHeader));
  EXPECT_THAT(fake().counters.added, IsEmpty());
}

TEST_F(DiskMonitorTest, QueryThatCannotOpenIsReported) {
  fake().counters.open_status = 5;
  test::Streams s = run();
  EXPECT_EQ(s.err, "Perfmon: pdhopenquery failed\n");
  EXPECT_EQ(s.out, "");
  // The query is opened before the paths are expanded, so a failed open leaves the expansion
  // untried.
  EXPECT_THAT(fake().counters.expanded, IsEmpty());
  expect_no_table();
}

// A header before every sample, each sample's lines on their deadline.
TEST(DiskMonitorSchedule, SamplesFallDueOnTheirAbsoluteDeadlines) {
  FakePlatformScope scope;
  FakePlatform& fake = scope.fake();
  test::settings_after({"-t", "1"});
  fake.counters.expansions[kDiskWildcard] = {0, {path("C:", "% Disk Time"), path("D:", "% Disk Time")}, {}};
  std::vector<long long> line_times;
  // The time is taken before the 50 ms are added, so it is the moment the line is written. The
  // header's echo must come before the wait for the deadline, or each C: line would be 50 ms late.
  fake.interpreter_script = [&](const std::string& line) {
    if (line.rfind("echo       C: ", 0) == 0) line_times.push_back(fake.monotonic_ms());
    fake.sleep_ms(50);
    return 0;
  };
  // Taken before the legend: its 18 echoes and the first header cost 950 ms, which still fits
  // before the first deadline at 1000 ms.
  long long baseline = fake.monotonic_ms();
  auto worker = test::worker_for(nullptr, test::kMonitorFile, "ldisk");
  test::captured([&] { run_logical_disk_monitor(*worker, fake); });
  ASSERT_EQ(line_times.size(), 58u);
  for (std::size_t i = 0; i < line_times.size(); ++i) {
    // An exact match leaves no room for drift: the three echoes of a sample cost 150 ms, which
    // would add up if each wait were counted from the end of the last sample.
    EXPECT_EQ(line_times[i] - baseline, 1000LL * (i + 1)) << i;
  }
}

}  // namespace
}  // namespace orvex
