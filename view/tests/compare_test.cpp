// Two runs compared: configuration changes with times, stamps and figures
// masked, each column's statistics and change, and whatever is in only one
// of the runs; the page drawn in a browser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "browser.h"
#include "compare.h"
#include "viewer.h"

namespace orvex_view {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// kBase and kNew fill these fields by position, so a field put in anywhere but at the end shifts
// the values after it. A test that needs another report copies one of the two and changes single
// fields.
struct Run {
  std::vector<std::string> controllers;
  std::string option;       // a line of c1's options
  std::string uptime;       // a line that differs only in its times
  std::string extra_command;
  std::string cpu;          // sysstat rows' CPU figures
  bool cifs = false;        // a column of the new run only
  bool second_series = false;
  std::string http;         // an HTTP column's figure in every row; none when empty
};

// The text runs in the order of a report: header, configuration sections, sampler tables, closing
// statistics. c1's sections are written whether or not controllers holds c1. Lines that don't come
// from a field of Run are the same in both runs, so a difference found in c1 can be traced to a
// field.
std::string report_of(const Run& run) {
  std::string r = "*------------- Orvex v7.33_p1 -------------*\n"
                  "SOURCE_HOST_NAME,    WINHOST\nSAMPLE_INTERVAL,    5\n";
  for (const std::string& c : run.controllers) r += "FILEROS,\t" + c + ",\tVALDOS7.2.3\n";
  r += "=-=-=-=-=-= PERF WINHOST PRESTATS =-=-=-=-=-= date\nTue Dec 22 11:00:00 GMT 2026\n"
       "=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= c1\n"
       "=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= options\n"
       "nfs.v3.enable on\n" + run.option + "\n" + run.uptime +
       "\n\nEXE-TIME of: options : 0 seconds\nORVEX_EPOCH: 1797937201\n\n"
       "=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= df\n/vol/vol0/ 100 50\n"
       "=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= " + run.extra_command + "\nsome output\n";
  // c1 already has its df section above; a second one here would give it two outputs of the same
  // command.
  for (const std::string& c : run.controllers) {
    if (c != "c1") r += "=-=-=-=-=-= CONFIG " + c + " PRESTATS =-=-=-=-=-= df\n/vol/vol0/ 1 1\n";
  }
  // The heading takes two lines, and each ops/s ends under the last letter of the name above it;
  // the tests expect the two joined, as in "NFS ops/s". CPU has nothing beneath it and keeps its
  // bare name.
  r += "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c1\n"
       "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\sysstat.out\n"
       "Begin: Tue Dec 22 11:00:10 GMT 2026 \n"
       "  CPU    NFS" + std::string(run.cifs ? "   CIFS" : "") + (run.http.empty() ? "" : "   HTTP") + "\n       ops/s" +
       (run.cifs ? "  ops/s" : "") + (run.http.empty() ? "" : "  ops/s") + "\n";
  std::string cpu = run.cpu;
  // One row for each figure in cpu: "40 40 40 40" gives four rows that begin with 40%. After the
  // last figure end is the string's size, so at goes one past it and the loop stops. An empty cpu
  // gives a table without rows.
  for (std::size_t at = 0; at < cpu.size();) {
    std::size_t end = cpu.find(' ', at);
    if (end == std::string::npos) end = cpu.size();
    r += "  " + cpu.substr(at, end - at) + "%   1000" + (run.cifs ? "   7" : "") +
         (run.http.empty() ? "" : "   " + run.http) + "\n";
    at = end + 1;
  }
  r += "Begin: Tue Dec 22 11:00:40 GMT 2026 \n";
  // This table belongs to c2 and has another file name, so it is a series of its own beside c1's
  // sysstat.
  if (run.second_series) {
    r += "=-=-=-=-=-= PERF c2 POSTSTATS =-=-=-=-=-= type ...\\c2\\sysstatM.out\n"
         "Begin: Tue Dec 22 11:00:10 GMT 2026 \n  ANY  AVG\n  40%  20%\n"
         "Begin: Tue Dec 22 11:00:40 GMT 2026 \n";
  }
  r += "=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\n"
       "=-=-= Orvex Execution Statistics -=-=-=-=\n  Total Running Time: 40 seconds\n";
  return r;
}

// The baseline has c2 and its sysstatM table, which kNew lacks, and no CIFS column.
const Run kBase = {{"c1", "c2"}, "nfs.tcp.enable on", " 11:00:02 up 3 days, load 0.52", "only_base_cmd",
                   "40 40 40 40", false, true, ""};
// Against kBase, CPU rises from 40 to 60 and NFS stays at 1000, so the expected changes are 50%
// and 0%. The uptime line differs in its figures alone, the option line in a word.
const Run kNew = {{"c1", "c3"}, "nfs.tcp.enable off", " 12:30:59 up 4 days, load 0.61", "only_new_cmd",
                  "60 60 60 60", true, false, ""};

// The rewind is needed because writing leaves the position at the end of the file, where a reader
// would find nothing. The report is used after the file is closed, so it must not depend on the
// open stream.
Report read_text(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  Report r = read_report(f, true);
  std::fclose(f);
  return r;
}

TEST(Compare, MaskedLinesDifferOnlyInWhatIsNotMasked) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The figures in a pair differ in length as well as value, such as 0.52 and 12.5 or 0x1f and
  // 0x2, so a mask that kept one sign for each digit would fail here.
  const Case cases[] = {
      {"Tue Dec 22 11:00:00 GMT 2026", "Wed Dec 23 09:15:01 GMT 2026", true},
      {"ORVEX 2026-12-22T11:00:00Z", "ORVEX 2027-01-02T00:00:59Z", true},
      {"ifnet e0a: 12345 packets, 0x1f flags", "ifnet e0a: 99 packets, 0x2 flags", true},
      {"load 0.52", "load 12.5", true},
      {"nfs.tcp.enable on", "nfs.tcp.enable off", false},
      {"vol0 online", "vol1 online", true},  // a figure in a name is masked too
      {"Monday", "Mon", false},                // only the stamp's own words
  };
  for (const Case& c : cases) {
    // Two masked lines are compared with each other and not with a fixed text, which leaves the
    // form of the mask free to change.
    EXPECT_EQ(masked_line(c.a) == masked_line(c.b), c.same) << c.a << " / " << c.b;
  }
}

TEST(Compare, ChangesNamedAndWhatIsInOneRunListed) {
  Report base = read_text(report_of(kBase));
  Report now = read_text(report_of(kNew));
  // The baseline goes first; swapped arguments would exchange the removed and added lines and the
  // two sides' lists.
  Comparison c = compare_reports(base, now);

  EXPECT_THAT(c.controllers_only_base, ElementsAre("c2"));
  EXPECT_THAT(c.controllers_only_new, ElementsAre("c3"));
  // c1 is the one controller in both runs. The ASSERT on the size stops the test before an index
  // into an empty list.
  ASSERT_EQ(c.controllers.size(), 1u);
  const ControllerDiff& d = c.controllers[0];
  EXPECT_EQ(d.name, "c1");
  ASSERT_EQ(d.changed.size(), 1u);
  EXPECT_EQ(d.changed[0].command, "options");
  EXPECT_THAT(d.changed[0].removed, ElementsAre("nfs.tcp.enable on"));
  EXPECT_THAT(d.changed[0].added, ElementsAre("nfs.tcp.enable off"));
  EXPECT_EQ(d.changed[0].figures_only, 1);  // the uptime line
  EXPECT_EQ(d.unchanged, 1);                // df
  EXPECT_THAT(d.only_base, ElementsAre("c1: only_base_cmd"));
  EXPECT_THAT(d.only_new, ElementsAre("c1: only_new_cmd"));

  // A series is named after its controller and its file without the extension: c2 and sysstatM.out
  // give c2_sysstatM.
  EXPECT_THAT(c.series_only_base, ElementsAre("c2_sysstatM"));
  EXPECT_TRUE(c.series_only_new.empty());
  EXPECT_THAT(c.columns_only_new, ElementsAre("c1_sysstat: CIFS ops/s"));
  // CPU and NFS are in both runs. CIFS has no baseline to compare with, so it is listed above and
  // gets no statistics here.
  ASSERT_EQ(c.columns.size(), 2u);
  EXPECT_EQ(c.columns[0].column, "CPU");  // the largest change first
  ASSERT_TRUE(c.columns[0].change_percent.has_value());
  // (60 - 40) / 40 is a change of 50%.
  EXPECT_DOUBLE_EQ(*c.columns[0].change_percent, 50.0);
  EXPECT_DOUBLE_EQ(c.columns[0].base.mean, 40.0);
  EXPECT_DOUBLE_EQ(c.columns[0].now.max, 60.0);
  EXPECT_EQ(c.columns[1].column, "NFS ops/s");
  // A missing percentage would turn into -1 and fail the check, where reading an empty optional
  // would be undefined.
  EXPECT_DOUBLE_EQ(c.columns[1].change_percent.value_or(-1), 0.0);
}

TEST(Compare, StatisticsOfAColumn) {
  struct Case {
    std::vector<double> values;
    double mean, p95, max;
  };
  // In the second case the sum is 190 + 100 = 290 over 20 values, a mean of 14.5, and the p95 is
  // the 19th of the 20 in order, so the outlier of 100 shows in the maximum but not in the p95. In
  // the third the mean is (3 + 1) / 2.
  const Case cases[] = {
      {{5}, 5, 5, 5},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 100}, 14.5, 19, 100},
      {{3, NAN, 1}, 2, 3, 3},  // a missing value is no sample
  };
  for (const Case& c : cases) {
    Series s;
    s.columns = {{"x", "value"}};
    for (double v : c.values) {
      // The times can all be 0 because the statistics expected here depend on the values alone;
      // there is still one time for each row.
      s.times.push_back(0);
      s.rows.push_back({v});
    }
    ColumnStats st = column_stats(s, 0);
    EXPECT_DOUBLE_EQ(st.mean, c.mean);
    EXPECT_DOUBLE_EQ(st.p95, c.p95);
    EXPECT_DOUBLE_EQ(st.max, c.max);
  }
}

// A column whose baseline mean is 0 has no percentage ("n/a" on the page,
// null and empty in the files), never an infinite one, and comes first.
TEST(Compare, AZeroBaselineHasNoChangeAndRanksFirst) {
  // The qualified name is needed: inside a test body a plain Run finds the member function that
  // the class inherits from testing::Test, not the struct.
  orvex_view::Run base = kBase, now = kNew;
  base.http = "0";
  now.http = "3";
  now.cifs = false;  // the same header in both
  Comparison c = compare_reports(read_text(report_of(base)), read_text(report_of(now)));
  // HTTP, CPU and NFS. HTTP goes from 0 to 3, and dividing by its baseline mean of 0 gives no
  // percentage.
  ASSERT_EQ(c.columns.size(), 3u);
  EXPECT_EQ(c.columns[0].column, "HTTP ops/s");
  EXPECT_FALSE(c.columns[0].change_percent.has_value());
  EXPECT_DOUBLE_EQ(c.columns[0].now.mean, 3.0);
  EXPECT_EQ(c.columns[1].column, "CPU");

  // The process id keeps test processes that run at the same time out of each other's directory,
  // and remove_all clears what an earlier process with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("orvex_view_zero_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The unnamed stream is closed at the end of the statement, so the file is complete before
  // run_viewer reads it.
  std::ofstream(dir / "base.out", std::ios::binary) << report_of(base);
  std::ofstream(dir / "new.out", std::ios::binary) << report_of(now);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_EQ(run_viewer({(dir / "base.out").string(), (dir / "new.out").string(), "--compare", "-o",
                        (dir / "cmp").string()},
                       out, err),
            0);
  std::fclose(out);
  std::fclose(err);
  const std::string html = orvex_view_test::slurp(dir / "cmp" / "compare.html");
  const std::size_t row = html.find("<tr><td>c1_sysstat</td><td>HTTP ops/s</td>");
  ASSERT_NE(row, std::string::npos);
  // The text is cut just before the closing row tag, so the whole row is compared: three baseline
  // figures, three new ones, then the change.
  EXPECT_EQ(html.substr(row, html.find("</tr>", row) - row),
            "<tr><td>c1_sysstat</td><td>HTTP ops/s</td><td>ops/s</td><td>0</td><td>0</td><td>0</td><td>3</td><td>3</td>"
            "<td>3</td><td>n/a</td>");
  EXPECT_NE(html.find("the largest change c1_sysstat HTTP ops/s n/a."), std::string::npos);
  // The comma at the end of the line is followed by nothing: that is the empty change_percent
  // field.
  EXPECT_THAT(orvex_view_test::slurp(dir / "cmp" / "compare-csv" / "columns.csv"),
              HasSubstr("\nc1_sysstat,HTTP ops/s,ops/s,0,0,0,3,3,3,\n"));
  EXPECT_THAT(orvex_view_test::slurp(dir / "cmp" / "compare.json"),
              HasSubstr("\"column\":\"HTTP ops/s\",\"unit\":\"ops/s\""));
  // CPU and NFS have baselines of 40 and 1000 and so get percentages; the null can come only from
  // HTTP.
  EXPECT_THAT(orvex_view_test::slurp(dir / "cmp" / "compare.json"), HasSubstr("\"change_percent\":null}"));
  fs::remove_all(dir);
}

TEST(Compare, ThePageNamesTheChangesAndDrawsEveryChart) {
  const fs::path dir = fs::temp_directory_path() / ("orvex_view_compare_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "base.out", std::ios::binary) << report_of(kBase);
  std::ofstream(dir / "new.out", std::ios::binary) << report_of(kNew);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  // The result is kept and checked after the two streams are closed, since a failed ASSERT leaves
  // the test at once.
  int rc = run_viewer({(dir / "base.out").string(), (dir / "new.out").string(), "--compare", "-o",
                       (dir / "cmp").string()},
                      out, err);
  std::fclose(out);
  std::fclose(err);
  ASSERT_EQ(rc, 0);
  const std::string json = orvex_view_test::slurp(dir / "cmp" / "compare.json");
  EXPECT_THAT(json, HasSubstr("\"removed\":[\"nfs.tcp.enable on\"],\"added\":[\"nfs.tcp.enable off\"]"));
  EXPECT_THAT(json, HasSubstr("\"only_in_baseline\":{\"controllers\":[\"c2\"],\"series\":[\"c2_sysstatM\"]"));
  // The whole file is compared, so an added CIFS line would fail too. The rows keep the order of
  // the comparison, the largest change first.
  EXPECT_EQ(orvex_view_test::slurp(dir / "cmp" / "compare-csv" / "columns.csv"),
            "series,column,unit,baseline_mean,baseline_p95,baseline_max,new_mean,new_p95,new_max,change_percent\n"
            "c1_sysstat,CPU,%,40,40,40,60,60,60,50\n"
            "c1_sysstat,NFS ops/s,ops/s,1000,1000,1000,1000,1000,1000,0\n");
  // Both runs on one axis: the seconds since each one's first sample.
  const std::string pair = orvex_view_test::slurp(dir / "cmp" / "compare-csv" / "c1_sysstat.csv");
  // The text is cut before the first row at 5 seconds, which leaves the heading and the two rows
  // at 0. A baseline row leaves the new run's cells empty and the other way round, so the runs
  // share the axis without sharing rows.
  EXPECT_EQ(pair.substr(0, pair.find("\n5,")),
            "seconds,baseline CPU,baseline NFS ops/s,new CPU,new NFS ops/s\n0,40,1000,,\n0,,,60,1000");

  // The checks of the files stand above this line so that they run without a browser too.
  if (!orvex_view_test::have_chromium()) GTEST_SKIP() << "chromium is not installed";
  orvex_view_test::Dom d = orvex_view_test::dump_dom(dir / "cmp" / "compare.html", dir / "browser");
  ASSERT_EQ(d.status, 0) << d.console;
  const std::string expected = orvex_view_test::body_attribute(d.dom, "data-charts-expected");
  // The number is fixed here because an expected 0 would also agree with 0 charts drawn.
  EXPECT_EQ(expected, "2");  // the % and the ops/s columns
  EXPECT_EQ(orvex_view_test::body_attribute(d.dom, "data-charts-drawn"), expected) << d.console;
  EXPECT_EQ(orvex_view_test::body_attribute(d.dom, "data-script-errors"), "");
  EXPECT_EQ(d.console.find("Uncaught"), std::string::npos) << d.console;
  EXPECT_NE(d.dom.find("<span class=\"added\">+ nfs.tcp.enable off</span>"), std::string::npos);
  // The page writes the change with its sign and one decimal, where columns.csv has a plain 50.
  EXPECT_NE(d.dom.find("+50.0%"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvex_view
