// The Linux host's system monitor on the fake platform, fed procfs texts in
// the kernel's own layouts: its columns from two readings, counters that go
// down, sources the host lacks, failed reads and the schedule of its rows.
#include "host/linux_system_monitor.h"

#include <algorithm>
#include <map>

#include "support/monitor_support.h"

namespace orvex {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Ticks in the kernel's order: user nice system idle iowait irq softirq steal.
struct StatFigures {
  std::array<unsigned long long, 8> ticks;
  unsigned long long intr;
  unsigned long long ctxt;
  unsigned long long running;
};

std::string stat_text(const StatFigures& f) {
  const auto& t = f.ticks;
  return format("cpu  %llu %llu %llu %llu %llu %llu %llu %llu 0 0\n", t[0], t[1], t[2], t[3], t[4],
                t[5], t[6], t[7]) +
         format("cpu0 %llu %llu %llu %llu %llu %llu %llu %llu 0 0\n", t[0], t[1], t[2], t[3], t[4],
                t[5], t[6], t[7]) +
         format("intr %llu 0 9 0 0 0 0 3 0 1 0 0 0 147 0 0 0\n", f.intr) +
         format("ctxt %llu\nbtime 1767225600\nprocesses 48211\n", f.ctxt) +
         format("procs_running %llu\nprocs_blocked 0\n", f.running) +
         "softirq 1108 0 317 2 189 0 0 23 299 0 278\n";
}

std::string meminfo_text(unsigned long long available_kb) {
  return "MemTotal:       16318004 kB\nMemFree:         1031228 kB\n" +
         format("MemAvailable:   %8llu kB\n", available_kb) +
         "Buffers:          412332 kB\nCached:          9120904 kB\n";
}

// The kernel's layout; cpu's "full" line is there from 5.13 on.
std::string pressure_text(unsigned long long some_us) {
  return format("some avg10=0.00 avg60=0.12 avg300=0.31 total=%llu\n", some_us) +
         "full avg10=0.00 avg60=0.05 avg300=0.10 total=19000\n";
}

const StatFigures kBase = {{1000, 100, 500, 8000, 200, 50, 50, 100}, 500000, 1000000, 2};
// Over the 10 s: user +300, nice +100, system +200, idle +1100, iowait +100,
// irq +50, softirq +50, steal +100 of 2000 ticks; 25000 interrupts, 123456
// switches.
const StatFigures kNext = {{1300, 200, 700, 9100, 300, 100, 100, 200}, 525000, 1123456, 3};

const std::vector<std::string> kAllLegend = {
    "   %usr \t== /proc/stat cpu user+nice",
    "   %sys \t== /proc/stat cpu system+irq+softirq",
    "   %cpu \t== /proc/stat cpu all but idle, iowait and steal",
    " intr/s \t== /proc/stat intr",
    "csw/s \t== /proc/stat ctxt",
    "   runq \t== /proc/stat procs_running",
    "availMB \t== /proc/meminfo MemAvailable in MiB",
    "%psiCPU \t== /proc/pressure/cpu some: % of the interval stalled",
    "%psiIO \t== /proc/pressure/io some: % of the interval stalled",
    "%psiMem \t== /proc/pressure/memory some: % of the interval stalled",
};
const std::string kAllHeader =
    "\t   %usr\t   %sys\t   %cpu\t intr/s\tcsw/s  \t   runq\tavailMB\t%psiCPU\t%psiIO \t%psiMem";

// A row of cells; nothing is an empty cell.
std::string row(const std::string& label, const std::vector<std::optional<long long>>& cells) {
  std::string line = label;
  for (const auto& c : cells) line += c ? format("\t%7lld", *c) : "\t       ";
  return line;
}
constexpr std::nullopt_t kEmpty = std::nullopt;

class LinuxSystemMonitorTest : public ::testing::Test {
 protected:
  LinuxSystemMonitorTest() {
    settings_to_set().samples = 2;
    settings_to_set().sample_interval = 10;
    worker_ = test::worker_for(nullptr, test::kMonitorFile, "system");
  }
  FakePlatform& fake() { return scope_.fake(); }
  // Every source, read by read: the baseline, then one per row.
  void feed_all(const std::vector<StatFigures>& stats) {
    auto& files = fake().system_files;
    for (const StatFigures& s : stats) files["/proc/stat"].push_back(stat_text(s));
    files["/proc/meminfo"] = {meminfo_text(8400000), meminfo_text(8388608 + 1023)};
    files["/proc/pressure/cpu"] = {pressure_text(7000000), pressure_text(9500000)};
    files["/proc/pressure/io"] = {pressure_text(300000), pressure_text(400000)};
    files["/proc/pressure/memory"] = {pressure_text(0)};
  }
  test::Streams run() {
    return test::captured([&] { run_linux_system_monitor(*worker_, fake()); });
  }
  // The rows after a legend of `columns` lines and the header.
  std::vector<std::string> rows(std::size_t columns, const std::string& header) {
    std::vector<std::string> all = test::monitor_lines(fake());
    EXPECT_GE(all.size(), columns + 1);
    if (all.size() < columns + 1) return {};
    EXPECT_EQ(all[columns], header);
    return {all.begin() + static_cast<long>(columns) + 1, all.end()};
  }

  FakePlatformScope scope_;
  std::shared_ptr<BackgroundWorker> worker_;
};

TEST_F(LinuxSystemMonitorTest, ColumnsFromTwoReadingsOverTheInterval) {
  feed_all({kBase, kNext, kNext});
  test::Streams s = run();
  EXPECT_EQ(s.out + s.err, "");
  std::vector<std::string> all = test::monitor_lines(fake());
  ASSERT_GE(all.size(), kAllLegend.size());
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 10), kAllLegend);
  // Row 1: no tick moved, so no share; rates are 0; gauges as they stand.
  EXPECT_THAT(rows(10, kAllHeader),
              ElementsAre(row("0 s", {20, 15, 35, 2500, 12345, 3, 8192, 25, 1, 0}),
                          row("10 s", {kEmpty, kEmpty, kEmpty, 0, 0, 3, 8192, 0, 0, 0})));
}

// A counter that goes down leaves its cells empty for that interval only;
// the interval after it is measured from the lower reading.
TEST_F(LinuxSystemMonitorTest, CounterThatGoesDownLeavesItsCellsEmpty) {
  StatFigures hotplug = kNext;  // a processor gone takes its ticks along
  hotplug.ticks[3] = 7000;
  StatFigures wrapped = kNext;
  wrapped.intr = 1000;
  StatFigures after_hotplug = hotplug;
  after_hotplug.ticks[0] += 500;
  after_hotplug.ticks[3] += 500;
  StatFigures after_wrap = wrapped;
  after_wrap.intr += 20000;
  after_wrap.ctxt += 10;
  const struct {
    const char* what;
    StatFigures down, after;
    std::vector<std::optional<long long>> first, second;
  } cases[] = {
      {"ticks", hotplug, after_hotplug, {kEmpty, kEmpty, kEmpty, 2500, 12345, 3},
       {50, 0, 50, 0, 0, 3}},
      {"interrupts", wrapped, after_wrap, {20, 15, 35, kEmpty, 12345, 3}, {kEmpty, kEmpty, kEmpty, 2000, 1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatformScope scope;
    settings_to_set().samples = 2;
    settings_to_set().sample_interval = 10;
    scope.fake().system_files["/proc/stat"] = {stat_text(kBase), stat_text(c.down),
                                               stat_text(c.after)};
    auto worker = test::worker_for(nullptr, test::kMonitorFile, "system");
    test::Streams s = test::captured([&] { run_linux_system_monitor(*worker, scope.fake()); });
    EXPECT_EQ(s.out + s.err, "");
    std::vector<std::string> all = test::monitor_lines(scope.fake());
    ASSERT_EQ(all.size(), 6u + 1 + 2);
    EXPECT_THAT(std::vector<std::string>(all.begin() + 7, all.end()),
                ElementsAre(row("0 s", c.first), row("10 s", c.second)));
  }
}

// What the host lacks is left out of legend, header and rows alike: an old
// kernel without MemAvailable or pressure files, one whose pressure files
// refuse reading (booted without it), a stat without procs_running.
TEST_F(LinuxSystemMonitorTest, SourcesTheHostLacksAreAbsentColumns) {
  std::string old_stat = stat_text(kBase);
  old_stat.erase(old_stat.find("procs_running"), old_stat.find("procs_blocked") - old_stat.find("procs_running"));
  struct Case {
    const char* what;
    std::map<std::string, std::vector<std::optional<std::string>>> files;
    std::vector<std::string> headings;
  };
  const Case cases[] = {
      {"no /proc/pressure",
       {{"/proc/stat", {stat_text(kBase)}}, {"/proc/meminfo", {meminfo_text(1024)}}},
       {"   %usr", "   %sys", "   %cpu", " intr/s", "csw/s", "   runq", "availMB"}},
      {"no MemAvailable, pressure refused",
       {{"/proc/stat", {old_stat}},
        {"/proc/meminfo", {"MemTotal:  16318004 kB\nMemFree:  1031228 kB\n"}},
        {"/proc/pressure/cpu", {std::nullopt}},
        {"/proc/pressure/io", {pressure_text(5)}}},
       {"   %usr", "   %sys", "   %cpu", " intr/s", "csw/s", "%psiIO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatformScope scope;
    settings_to_set().samples = 1;
    settings_to_set().sample_interval = 10;
    scope.fake().system_files = c.files;
    auto worker = test::worker_for(nullptr, test::kMonitorFile, "system");
    test::Streams s = test::captured([&] { run_linux_system_monitor(*worker, scope.fake()); });
    EXPECT_EQ(s.out + s.err, "");
    std::vector<std::string> all = test::monitor_lines(scope.fake());
    ASSERT_EQ(all.size(), c.headings.size() + 2);
    std::string header;
    for (std::size_t i = 0; i < c.headings.size(); ++i) {
      EXPECT_EQ(all[i].rfind(c.headings[i] + " \t== ", 0), 0u) << all[i];
      header += format("\t%-7s", c.headings[i].c_str());
    }
    EXPECT_EQ(all[c.headings.size()], header);
    // One cell a column: the row has as many tabs as the header.
    const std::string& r = all.back();
    EXPECT_EQ(std::count(r.begin(), r.end(), '\t'), static_cast<long>(c.headings.size())) << r;
  }
}

// A reading that fails repeats the last cells; the next one is measured
// from the last good reading, over both intervals.
TEST_F(LinuxSystemMonitorTest, FailedReadRepeatsTheRowAndTheNextSpansBoth) {
  settings_to_set().samples = 3;
  StatFigures third = kNext;
  third.intr += 50000;
  fake().system_files["/proc/stat"] = {stat_text(kBase), stat_text(kNext), std::nullopt,
                                       stat_text(third)};
  test::Streams s = run();
  EXPECT_EQ(s.out + s.err, "");
  EXPECT_THAT(rows(6, "\t   %usr\t   %sys\t   %cpu\t intr/s\tcsw/s  \t   runq"),
              ElementsAre(row("0 s", {20, 15, 35, 2500, 12345, 3}),
                          row("10 s", {20, 15, 35, 2500, 12345, 3}),
                          row("20 s", {kEmpty, kEmpty, kEmpty, 2500, 0, 3})));
}

TEST_F(LinuxSystemMonitorTest, UnreadableStatLeavesNoTable) {
  fake().system_files["/proc/meminfo"] = {meminfo_text(1024)};
  fake().system_files["/proc/stat"] = {std::string("intr 5\nctxt 7\n")};  // no cpu line
  test::Streams s = run();
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.err, "Perfmon: Unable to read /proc/stat\n");
  EXPECT_THAT(fake().interpreted, IsEmpty());
}

// Each echo costs 50 ms, as a child of the interpreter does; row i is read
// and written F x (i + 1) after the baseline all the same. One echo that
// takes 1.5 s makes the next row late, and its rates are over the interval
// it really spans.
TEST(LinuxSystemMonitorSchedule, RowsFallDueOnTheirDeadlinesAndRatesUseTheRealInterval) {
  struct Case {
    const char* minutes;
    int rows;
    int interval;
  };
  for (const Case& c : {Case{"1", 58, 1}, Case{"5", 29, 10}}) {
    SCOPED_TRACE(c.minutes);
    FakePlatformScope scope;
    FakePlatform& fake = scope.fake();
    test::settings_after({"-t", c.minutes});
    for (int i = 0; i <= c.rows; ++i) {
      StatFigures f = kBase;
      f.intr += 3000ULL * i;
      fake.system_files["/proc/stat"].push_back(stat_text(f));
    }
    std::vector<std::pair<std::string, long long>> written;
    fake.interpreter_script = [&](const std::string& line) {
      written.emplace_back(line, fake.monotonic_ms());
      fake.sleep_ms(50);
      return 0;
    };
    long long baseline = fake.monotonic_ms();
    auto worker = test::worker_for(nullptr, test::kMonitorFile, "system");
    test::captured([&] { run_linux_system_monitor(*worker, fake); });
    ASSERT_EQ(written.size(), 7u + c.rows);
    for (int i = 0; i < c.rows; ++i) {
      const auto& [line, at] = written[7 + i];
      EXPECT_EQ(line.rfind("echo " + std::to_string(c.interval * i) + " s\t", 0), 0u) << line;
      EXPECT_EQ(at - baseline, 1000LL * c.interval * (i + 1)) << line;
    }
  }

  FakePlatformScope scope;
  FakePlatform& fake = scope.fake();
  settings_to_set().samples = 3;
  settings_to_set().sample_interval = 1;
  for (int i = 0; i <= 3; ++i) {
    StatFigures f = kBase;
    f.intr += 3000ULL * i;
    fake.system_files["/proc/stat"].push_back(stat_text(f));
  }
  fake.interpreter_script = [&](const std::string& line) {
    if (line.rfind("echo 0 s", 0) == 0) fake.sleep_ms(1500);
    return 0;
  };
  auto worker = test::worker_for(nullptr, test::kMonitorFile, "system");
  test::captured([&] { run_linux_system_monitor(*worker, fake); });
  std::vector<std::string> all = test::monitor_lines(fake);
  ASSERT_EQ(all.size(), 10u);
  std::vector<std::string> intr;
  for (std::size_t i = 7; i < 10; ++i) intr.push_back(all[i].substr(all[i].find('\t') + 3 * 8, 8));
  EXPECT_THAT(intr, ElementsAre("\t   3000", "\t   2000", "\t   6000"));
}

}  // namespace
}  // namespace orvex
