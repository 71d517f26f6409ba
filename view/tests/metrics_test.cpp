// The OpenMetrics export: family names and units, labels and their escapes,
// the order of families and points, and the values it leaves out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>

#include "metrics.h"
#include "metrics_fixtures.h"
#include "openmetrics_writer.h"
#include "text.h"
#include "viewer.h"

namespace orvex_view {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The stream reads straight from the string's own memory, so text has to live until the stream is
// closed. The cast is there because fmemopen takes a plain pointer; the mode is for reading, so
// the string is not changed.
Report read_text(const std::string& text) {
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  Report r = read_report(f);
  std::fclose(f);
  return r;
}

// Goes the whole way from report texts to the exported text, so the tests below check the reader
// and the export together.
std::string export_of(const std::vector<std::string>& texts) {
  std::vector<Report> reports;
  for (const std::string& t : texts) reports.push_back(read_text(t));
  std::vector<const Report*> all;
  // The pointers are taken in a second loop, after the vector has its final size: push_back may
  // move the reports, and pointers taken earlier would dangle.
  for (const Report& r : reports) all.push_back(&r);
  std::string out;
  {
    // The inner block ends the writer and the sink before out is returned. Without it they would
    // be destroyed after the return value is made, and anything written at that point would be
    // lost.
    Sink sink(&out);
    OpenMetricsText om(sink);
    write_metrics(all, om);
    om.end();
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the line feed but would leave a carriage return in the line. The line feed at
  // the end of the text gives no empty last line.
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The sample lines of one family: what stands after the name.
std::vector<std::string> samples(const std::string& text, const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& l : lines_of(text)) {
    // Searching backwards from position 0 can match only at the start of the line. The brace keeps
    // out families whose names merely begin with this one, and the heading lines start with # and
    // don't match.
    if (l.rfind(name + "{", 0) == 0) out.push_back(l.substr(name.size()));
  }
  return out;
}

// With an interval of 1 second the rows fall 1 and 2 seconds after the begin stamp: a begin at
// 11:00:00 gives 40 at 1797937201 and 50 at 1797937202.
const char* const kSysstat =
    " CPU   NFS   Disk\n"
    " 40%   1000  12\n"
    " 50%   1100  13\n";

TEST(OpenMetrics, NamesAndUnitsFollowOneTable) {
  struct Case {
    const char* source;
    Column column;
    const char* name;
    const char* unit;
  };
  const Case cases[] = {
      {"sysstat.out", {"CPU", "%"}, "orvex_sysstat_cpu_percent", "percent"},
      {"sysstat.out", {"NFS ops/s", "/s"}, "orvex_sysstat_nfs_ops_per_second", "per_second"},
      {"sysstat.out", {"NFS ops/s", "ops/s"}, "orvex_sysstat_nfs_ops_per_second", "per_second"},
      {"sysstat.out", {"Net kB/s", "kB/s"}, "orvex_sysstat_net_kilobytes_per_second", "kilobytes_per_second"},
      {"sysstat.out", {"Cache age", "age"}, "orvex_sysstat_cache_age", ""},
      {"lun_stats.out", {"Read kB", "kB"}, "orvex_lun_stats_read_kilobytes", "kilobytes"},
      {"lun_stats.out", {"read_latency", "ms"}, "orvex_lun_stats_read_latency_milliseconds", "milliseconds"},
      {"lun_stats.out", {"Latency ms", "ms"}, "orvex_lun_stats_latency_milliseconds", "milliseconds"},
      {"protocol_stats.out", {"nfs_ops", "/s"}, "orvex_protocol_stats_nfs_ops_per_second", "per_second"},
      {"protocol_stats.out", {"net_data_recv", "b/s"}, "orvex_protocol_stats_net_data_recv_bytes_per_second",
       "bytes_per_second"},
      {"sysstatM.out", {"Cache age", "value"}, "orvex_sysstatm_cache_age", ""},
      {"lun_stats.out", {"queue_count", "count"}, "orvex_lun_stats_queue_count_value", ""},
      {"vifstat_vif1.out", {"In packets", "value"}, "orvex_vifstat_in_packets", ""},
      {"system_perfmon.out", {"%cpu", "%"}, "orvex_system_perfmon_cpu_percent", "percent"},
      {"sysstat.out", {"1st \"odd\"\\ name", "value"}, "orvex_sysstat_1st_odd_name", ""},
      {"sysstat.out", {"???", "value"}, "orvex_sysstat_value", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(metric_name(c.source, c.column), c.name) << c.column.name;
    // The unit depends on the column's group alone; an unknown group such as "age" gives an empty
    // unit, and then the name has no unit ending either.
    EXPECT_EQ(metric_unit(c.column.group), c.unit) << c.column.group;
  }
  // Milliseconds become seconds with the zeros at the end dropped: 250 gives .25, 5 keeps its
  // leading zeros as .005, and a whole second has no point at all.
  for (const auto& [ms, text] : std::map<long long, std::string>{
           {1797937200000, "1797937200"}, {1797937200250, "1797937200.25"}, {1797937200005, "1797937200.005"}}) {
    EXPECT_EQ(metric_timestamp(ms), text);
  }
}

TEST(OpenMetrics, FamiliesCarryTypeUnitHelpAndTheFileEndsWithEof) {
  // The report begins at 11:00:00 and its first sample is one interval later, which is why the run
  // label and the first point both say 11:00:01, or 1797937201.
  const std::string om =
      export_of({report_of("WINHOST", "c1", "sysstat.out", "Tue Dec 22 11:00:00 GMT 2026", kSysstat,
                           "Tue Dec 22 11:00:02 GMT 2026")});
  EXPECT_THAT(om, HasSubstr("# TYPE orvex_sysstat_cpu_percent gauge\n"
                            "# UNIT orvex_sysstat_cpu_percent percent\n"
                            "# HELP orvex_sysstat_cpu_percent CPU\n"
                            "orvex_sysstat_cpu_percent{host=\"WINHOST\",controller=\"c1\",iteration=\"1\","
                            "run=\"WINHOST 2026-12-22T11:00:01Z\"} 40 1797937201\n"));
  // A family without a unit says none.
  EXPECT_THAT(om, HasSubstr("# TYPE orvex_run info\n# HELP orvex_run "));
  // The run's start: its first stamp.
  EXPECT_THAT(om, HasSubstr("orvex_run_info{host=\"WINHOST\",run=\"WINHOST 2026-12-22T11:00:01Z\",version=\"7.33_p1\","
                            "status=\"completed\",iterations=\"1\"} 1 1797937201\n"));
  EXPECT_THAT(om, HasSubstr("orvex_controller_info{host=\"WINHOST\",run=\"WINHOST 2026-12-22T11:00:01Z\","
                            "controller=\"c1\"} 1 1797937201\n"));
  EXPECT_EQ(om.find('\r'), std::string::npos);
  // Without this check a shorter text would make size() - 6 wrap round to a huge position, and
  // substr would throw.
  ASSERT_GE(om.size(), 6u);
  EXPECT_EQ(om.substr(om.size() - 6), "# EOF\n");
  // The first place where the mark is found is also the last possible one, so it stands in the
  // text just once.
  EXPECT_EQ(om.find("# EOF"), om.size() - 6);
}

TEST(OpenMetrics, HostileNamesAreEscapedInLabelsAndHelpAndKeptOutOfFamilyNames) {
  // Quotes and backslashes in the host, the controller, the object and a
  // counter's name; a byte that is not UTF-8 in the object.
  const std::string rows =
      "lun:/vol/a\"b\\c\xff:read_ops:1\n"
      "lun:/vol/a\"b\\c\xff:wr\"op\\s:2\n"
      "lun:/vol/a\"b\\c\xff:read_ops:3\n"
      "lun:/vol/a\"b\\c\xff:wr\"op\\s:4\n";
  // The four rows make two samples, because a counter that comes again starts the next one. The
  // quote and the backslash in the counter's name each turn into an underscore in the family name,
  // while the help line keeps the name itself, escaped.
  const std::string om = export_of({report_of("WIN\"HOST\\", "c\"1\\x", "lun_stats.out",
                                              "Tue Dec 22 11:00:00 GMT 2026", rows, "Tue Dec 22 11:00:02 GMT 2026")});
  EXPECT_THAT(om, HasSubstr("# HELP orvex_lun_stats_wr_op_s wr\\\"op\\\\s\n"));
  const std::vector<std::string> s = samples(om, "orvex_lun_stats_wr_op_s");
  ASSERT_EQ(s.size(), 2u) << om;
  // The byte 0xFF can't occur in UTF-8 and comes out as U+FFFD, the three bytes EF BF BD. The
  // value 2 is the counter's first sample.
  EXPECT_EQ(s[0], "{host=\"WIN\\\"HOST\\\\\",controller=\"c\\\"1\\\\x\",object=\"lun:/vol/a\\\"b\\\\c\xEF\xBF\xBD\","
                  "iteration=\"1\",run=\"WIN\\\"HOST\\\\ 2026-12-22T11:00:01Z\"} 2 1797937201");
  // A line feed becomes a backslash and an n, and a carriage return becomes U+FFFD. The expected
  // literal is split before the c because c is a hex digit, and the compiler would read it as part
  // of the \xBD escape.
  EXPECT_EQ(openmetrics_escape("a\nb\rc\\d\"e"), "a\\nb\xEF\xBF\xBD" "c\\\\d\\\"e");
}

TEST(OpenMetrics, UnavailableValuesAreLeftOutNeverWrittenAsZero) {
  // The second sample has no wr_ops; the third brings a counter the first
  // two had not.
  const std::string rows =
      "lun:l0:read_ops:1\nlun:l0:wr_ops:2\n"
      "lun:l0:read_ops:3\n"
      "lun:l0:read_ops:5\nlun:l0:wr_ops:6\nlun:l0:late_ops:7\n";
  // read_ops comes again at 3 and at 5, so the rows fall into three samples at 11:00:01, :02 and
  // :03.
  const std::string om = export_of({report_of("H", "c1", "lun_stats.out", "Tue Dec 22 11:00:00 GMT 2026", rows,
                                              "Tue Dec 22 11:00:04 GMT 2026")});
  auto values = [&](const std::string& name) {
    std::vector<std::string> v;
    // Cuts off the labels and keeps the value with its time, so that a gap shows as a missing
    // time.
    for (const std::string& s : samples(om, name)) v.push_back(s.substr(s.find("} ") + 2));
    return v;
  };
  EXPECT_EQ(values("orvex_lun_stats_read_ops"),
            (std::vector<std::string>{"1 1797937201", "3 1797937202", "5 1797937203"}));
  // There is no point at 1797937202, where the sample had no wr_ops.
  EXPECT_EQ(values("orvex_lun_stats_wr_ops"), (std::vector<std::string>{"2 1797937201", "6 1797937203"}));
  EXPECT_EQ(values("orvex_lun_stats_late_ops"), (std::vector<std::string>{"7 1797937203"}));
}

TEST(OpenMetrics, PointsIncreaseInTimeAndTwoRunsStayTwoSeriesOfOneUnbrokenFamily) {
  // Rows with their own offsets, out of order and one stamp twice.
  const std::string perfmon =
      "\t   %cpu\r\n"
      "2 s\t     30\r\n"
      "0 s\t     10\r\n"
      "1 s\t     20\r\n"
      "1 s\t     99\r\n";
  // These rows bring their own offsets, so the first point falls on the begin stamp itself, at
  // 1797937200, and not one interval later.
  const std::string a = report_of("H", "H", "system_perfmon.out", "Tue Dec 22 11:00:00 GMT 2026", perfmon,
                                  "Tue Dec 22 11:00:03 GMT 2026");
  // The host, controller and rows are the same as in the first report an hour earlier; the run
  // label is what keeps the two series apart.
  const std::string b = report_of("H", "H", "system_perfmon.out", "Tue Dec 22 12:00:00 GMT 2026", perfmon,
                                  "Tue Dec 22 12:00:03 GMT 2026");
  // A file typed twice in one iteration, the later copy the earlier rows.
  std::string twice = report_of("H", "c1", "sysstat.out", "Tue Dec 22 11:00:10 GMT 2026", kSysstat,
                                "Tue Dec 22 11:00:12 GMT 2026");
  // The second copy goes in front of the closing section and begins ten seconds before the first.
  twice.insert(twice.find("=-=-=-=-=-= CONFIG WINHOST"),
               "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\sysstat.out\n"
               "Begin: Tue Dec 22 11:00:00 GMT 2026 \n" + std::string(kSysstat) +
               "Begin: Tue Dec 22 11:00:02 GMT 2026 \n");
  const std::string om = export_of({a, b, twice});
  std::vector<std::string> cpu;
  for (const std::string& l : samples(om, "orvex_sysstat_cpu_percent")) cpu.push_back(l.substr(l.find("} ") + 2));
  // Both copies belong to one iteration and so to one series, and the copy that stands later in
  // the file supplies the first two points.
  EXPECT_EQ(cpu, (std::vector<std::string>{"40 1797937201", "50 1797937202", "40 1797937211", "50 1797937212"}));
  const std::vector<std::string> s = samples(om, "orvex_system_perfmon_cpu_percent");
  const std::string run_a = "run=\"H 2026-12-22T11:00:00Z\"} ";
  const std::string run_b = "run=\"H 2026-12-22T12:00:00Z\"} ";
  std::vector<std::string> got;
  for (const std::string& l : s) got.push_back(l.substr(l.find("run=")));
  // The rows at 2, 0 and 1 seconds come out in time order. Of the two rows at 1 second the first,
  // 20, is kept and 99 is dropped, since a series may not have two points at one time.
  EXPECT_EQ(got, (std::vector<std::string>{run_a + "10 1797937200", run_a + "20 1797937201", run_a + "30 1797937202",
                                           run_b + "10 1797940800", run_b + "20 1797940801",
                                           run_b + "30 1797940802"}));
  // Each family's lines stand together, the families in name order.
  std::vector<std::string> order;
  for (const std::string& l : lines_of(om)) {
    if (l.empty() || l == "# EOF") continue;
    // "# TYPE ", "# UNIT " and "# HELP " are seven characters each, so a heading's family name
    // starts at position 7. In a sample line the name ends at the brace.
    std::string name = l[0] == '#' ? l.substr(7, l.find(' ', 7) - 7) : l.substr(0, l.find('{'));
    // Samples of an info family carry the ending _info, which the heading lacks: orvex_run_info
    // belongs to orvex_run.
    if (l[0] != '#' && ends_with(name, "_info")) name.resize(name.size() - 5);
    // A name is added only when it differs from the one before, so a family broken in two would be
    // in the list twice.
    if (order.empty() || order.back() != name) order.push_back(name);
  }
  std::vector<std::string> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  // The sorted copy holds each name once, so the comparison below fails on a wrong order and on a
  // broken family alike.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(order, sorted);
}

TEST(OpenMetrics, EachIterationIsASeriesOfItsOwnEvenWhenItsStampsComeFirst) {
  // The second iteration stamped before the first (a clock set back): rows
  // are put in time order, and each keeps its iteration.
  std::string two = report_of("H", "c1", "sysstat.out", "Tue Dec 22 11:00:00 GMT 2026", kSysstat,
                              "Tue Dec 22 11:00:02 GMT 2026");
  const std::string second =
      "=-=-=-=-=-= BEGIN Iteration 2 =-=-=-=-=-= Tue Dec 22 10:49:00 GMT 2026\n"
      "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\sysstat.out\n"
      "Begin: Tue Dec 22 10:50:00 GMT 2026 \n"
      " CPU   NFS   Disk\n 60%   1000  12\n 70%   1100  13\n"
      "Begin: Tue Dec 22 10:50:02 GMT 2026 \n";
  // Put in front of the closing section, the second iteration follows the first in the file,
  // though its samples are ten minutes older.
  two.insert(two.find("=-=-=-=-=-= CONFIG WINHOST"), second);
  std::vector<std::string> got;
  for (const std::string& l : samples(export_of({two}), "orvex_sysstat_cpu_percent")) {
    const std::size_t at = l.find("iteration=");
    // Joins the iteration label, up to its comma, to the value and time, leaving out the labels
    // between them.
    got.push_back(l.substr(at, l.find(',', at) - at) + l.substr(l.find("} ") + 1));
  }
  // The older points, 60 and 70 at 1797936601 and 1797936602, come first and still say iteration
  // 2: the number comes from the banner, not from the place in time order.
  EXPECT_EQ(got, (std::vector<std::string>{"iteration=\"2\" 60 1797936601", "iteration=\"2\" 70 1797936602",
                                           "iteration=\"1\" 40 1797937201", "iteration=\"1\" 50 1797937202"}));
}

}  // namespace
}  // namespace orvex_view
