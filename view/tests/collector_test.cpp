// A whole small report through the collector, and the damaged forms of it:
// truncated, interrupted, configuration-only, empty, binary junk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "viewer.h"

namespace orvex_view {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The start of a report on controller c1, shared by most tests. Its epoch 1797937200 is the
// 11:00:00 of the date output, so expected times can be worked out from it: 11:00:10 is
// 1797937210. The df output here is the earlier half of the pair that kPost completes. Other tests
// append their own sections, which works because the text ends at a line end.
const char* const kHead =
    "*------------- Orvex v7.33_p1 -------------*\r\n"
    "CONFIG_ONLY,         default,    \"FALSE\"\r\n"
    "ITERATIONS,          default,    \"1\"\r\n"
    "\r\n"
    "SOURCE_HOST_NAME,    WINHOST\r\n"
    "COMMAND_LINE,       -f c1 -t 1 -l root:******** \r\n"
    "SAMPLE_INTERVAL,    5\r\n"
    "FILEROS,\tc1,\tVALDOS7.2.3\r\n"
    "=-=-=-=-=-= PERF WINHOST PRESTATS =-=-=-=-=-= date\r\n"
    "Tue Dec 22 11:00:00 GMT 2026\r\n"
    "=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= c1\r\n"
    "=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= license\r\n"
    "\tnfs site 9LCA3VE\r\n"
    "\tcifs not licensed\r\n"
    "\tiscsi site 4BXW2NF\r\n"
    "\r\nEXE-TIME of: license : 0 seconds\r\nORVEX_EPOCH: 1797937200\r\n\r\n"
    "=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= vif status\r\n"
    "default: transmit 'IP Load balancing', VIF Type 'multi_mode', fail 'log'\r\n"
    "vif9: 2 links, transmit 'IP Load balancing', VIF Type 'multi_mode' fail 'default'\r\n"
    "\t VIF Status\tUp\tAddr_set\r\n"
    "=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= df\r\n"
    "/vol/vol0/ 100 50\r\n"
    "/vol/vol1/ 200 10\r\n"
    "\r\nEXE-TIME of: df : 0 seconds\r\nORVEX_EPOCH: 1797937201\r\n\r\n"
    "=-=-=-=-=-= CONFIG c1:[TL]:tv1 PRESTATS =-=-=-=-=-= tanvel run tv1 qtree status\r\n"
    "=-=-=-=-=-= END PRESTATS =-=-=-=-=-= c1\r\n";

// The second half of the run. df comes again with only /vol/vol1/ altered, sysstat.out has three
// rows between its two Begin stamps, and vifstat_e0a.out holds a message where figures should be.
// The long output near the end makes the reader skip, so that the line numbers of the sections
// after it are put to the test.
const char* const kPost =
    "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c1\r\n"
    "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= df\r\n"
    "/vol/vol0/ 100 50\r\n"
    "/vol/vol1/ 200 90\r\n"
    "\r\nEXE-TIME of: df : 3 seconds\r\nORVEX_EPOCH: 1797937300\r\n\r\n"
    "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\sysstat.out\r\n"
    "Begin: Tue Dec 22 11:00:10 GMT 2026 \r\n"
    "  CPU    NFS\r\n"
    "       ops/s\r\n"
    "  48%   2809\r\n"
    "  22%   2489\r\n"
    "  30%   2000\r\n"
    "Begin: Tue Dec 22 11:00:25 GMT 2026 \r\n"
    "\r\nEXE-TIME of: type C:\\t\\c1\\sysstat.out : 0 seconds\r\nORVEX_EPOCH: 1797937301\r\n\r\n"
    "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\vifstat_e0a.out\r\n"
    "Begin: Tue Dec 22 11:00:10 GMT 2026 \r\n"
    "vif: no such interface\r\n"
    "Begin: Tue Dec 22 11:00:25 GMT 2026 \r\n"
    "\r\nEXE-TIME of: type C:\\t\\c1\\vifstat_e0a.out : 0 seconds\r\nORVEX_EPOCH: 1797937301\r\n\r\n"
    // An output nobody reads: its lines are passed over.
    "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= wafl_susp -w\r\n"
    "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl\r\n"
    "=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= c1\r\n"
    "=-=-=-=-=-= PERF WINHOST POSTSTATS =-=-=-=-=-= date\r\n"
    "Tue Dec 22 11:01:45 GMT 2026\r\n";

// One log line or group for each kind of problem. A command is logged before its outcome, so
// "bogus: command not found" and the killed process tree belong to the command line above them.
// The df command has no complaint after it and must not be counted. The rows under "Report of
// Commands" are split by double tabs.
const char* const kErrorLog =
    "=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\r\n"
    "Tue Dec 22 11:00:00 GMT 2026 : Enable collection of all stats data on: c1 \r\n"
    "Tue Dec 22 11:00:01 GMT 2026 : cmd /C \"rsh.exe c1 -l root:******** -n \" df \" 2>>C:\\t\\error.log\" \r\n"
    "Tue Dec 22 11:00:02 GMT 2026 : cmd /C \"rsh.exe c1 -l root:******** -n \" bogus -x \" 2>>C:\\t\\error.log\" \r\n"
    "bogus: command not found\r\n"
    "Tue Dec 22 11:00:03 GMT 2026 : Command excluded: cmd /C \"rsh.exe c1 -l root -n \" wafl_susp \" 2>>C:\\t\\e\" \r\n"
    "Tue Dec 22 11:00:04 GMT 2026 : cmd /C \"rsh.exe c1 -l root -n \" hangs \" 2>>C:\\t\\error.log\" \r\n"
    "Tue Dec 22 11:01:14 GMT 2026 : Successfully killed process tree at root PID: 321 \r\n"
    "Tue Dec 22 11:01:20 GMT 2026 : Ended the process tree of a hung background command at PID 77 "
    "('sysstat -M -s -c 58 1' on c1) \r\n"
    "Tue Dec 22 11:01:50 GMT 2026 : === Report of Commands that took longer than 60 seconds to execute === \r\n"
    "Tue Dec 22 11:01:50 GMT 2026 : Host\t\tIteration\t\tTotal_Time\t\tCommand \r\n"
    "Tue Dec 22 11:01:50 GMT 2026 : c1\t\t1\t\t70s\t\thangs \r\n"
    "Tue Dec 22 11:01:50 GMT 2026 : === End Command Report === \r\n"
    "Tue Dec 22 11:01:50 GMT 2026 : cmd /C \"type C:\\t\\error.log\" \r\n";

// Follows the error log in a finished run; its 110 seconds are the total running time the first
// test expects.
const char* const kStatistics = "=-=-= Orvex Execution Statistics -=-=-=-=\r\n  Total Running Time: 110 seconds\r\n";

// Sends the text through a real stream, as read_report needs one. The size is given to fwrite, so
// NUL bytes in junk go through, and tmpfile is binary, so "\r\n" stays as written. No
// configuration is kept and no spool is used.
Report read_text(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  Report r = read_report(f);
  std::fclose(f);
  return r;
}

TEST(Collector, ACompleteRunGivesItsSummarySeriesChangesAndProblems) {
  Report r = read_text(std::string(kHead) + kPost + kErrorLog + kStatistics);
  EXPECT_EQ(r.run.status(), "completed");
  EXPECT_EQ(r.run.version, "7.33_p1");
  EXPECT_EQ(r.run.host, "WINHOST");
  EXPECT_EQ(r.run.command_line, "-f c1 -t 1 -l root:********");
  // The fallback of -1 makes a missing total fail the check instead of reading an empty optional.
  EXPECT_EQ(r.run.total_running_seconds.value_or(-1), 110);
  ASSERT_TRUE(r.run.start.has_value());
  EXPECT_EQ(*r.run.start, 1797937200);  // the first stamp, 11:00:00

  // The section for c1:[TL]:tv1 must not count as a second controller; it shows up under tanvels
  // instead.
  ASSERT_EQ(r.controllers.size(), 1u);
  const ControllerInfo& c = r.controllers[0];
  EXPECT_EQ(c.release, "VALDOS7.2.3");
  // cifs is left out because its line says "not licensed".
  EXPECT_THAT(c.services, ElementsAre("nfs", "iscsi"));
  EXPECT_EQ(c.stats_mode, "all objects");
  EXPECT_THAT(c.tanvels, ElementsAre("tv1"));
  // vif9 comes from the vif status output, whose "default:" line is no interface. e0a appears only
  // in the name of vifstat_e0a.out, and counts although that file has no figures.
  EXPECT_THAT(c.interfaces, ElementsAre("vif9", "e0a"));

  // Rows every SAMPLE_INTERVAL after the first Begin stamp.
  ASSERT_EQ(r.series.size(), 1u);
  const Series& s = r.series[0];
  EXPECT_EQ(s.id, "c1_sysstat");
  // The first row lies one interval after the stamp: 11:00:10 is 1797937210, and steps of 5 give
  // 215, 220 and 225, the last meeting the closing stamp of 11:00:25.
  EXPECT_THAT(s.times, ElementsAre(1797937215, 1797937220, 1797937225));
  // The row of units has nothing under CPU; the sign stands on the figures themselves, as in 48%.
  EXPECT_EQ(s.columns[0].group, "%");

  // Only the sampler file is listed. The wafl_susp output is passed over without an entry.
  ASSERT_EQ(r.not_plotted.size(), 1u);
  EXPECT_EQ(r.not_plotted[0].file, "vifstat_e0a.out");
  EXPECT_THAT(r.not_plotted[0].reason, HasSubstr("no rows of numbers"));

  ASSERT_EQ(r.changes.size(), 1u);
  EXPECT_EQ(r.changes[0].command, "df");
  // The /vol/vol0/ line is the same in both outputs, so it is in neither list.
  EXPECT_THAT(r.changes[0].removed, ElementsAre("/vol/vol1/ 200 10"));
  EXPECT_THAT(r.changes[0].added, ElementsAre("/vol/vol1/ 200 90"));

  // Just bogus counts as failed: the excluded command and the one that was killed have lists of
  // their own.
  ASSERT_EQ(r.problems.failed.count, 1) << r.problems.failed.items.back().command << "/" << r.problems.failed.items.back().detail;
  EXPECT_EQ(r.problems.failed.items[0].command, "bogus -x");
  EXPECT_EQ(r.problems.failed.items[0].detail, "bogus: command not found");
  ASSERT_EQ(r.problems.excluded.count, 1);
  EXPECT_EQ(r.problems.excluded.items[0].command, "wafl_susp");
  ASSERT_EQ(r.problems.timed_out.count, 1);
  EXPECT_EQ(r.problems.timed_out.items[0].command, "hangs");
  // This is hangs again, with its 70 seconds: one command may stand both here and among the timed
  // out.
  EXPECT_EQ(r.problems.long_running.count, 1);
  EXPECT_EQ(r.problems.workers_ended.count, 1);
  // The line names the worker: its controller and its command.
  ASSERT_EQ(r.problems.workers_ended.items.size(), 1u);
  EXPECT_EQ(r.problems.workers_ended.items[0].target, "c1");
  EXPECT_EQ(r.problems.workers_ended.items[0].command, "sysstat -M -s -c 58 1");

  ASSERT_GE(r.sections.size(), 4u);
  EXPECT_EQ(r.sections[0].command, "date");
  // df ran in both phases, so the phase is needed to find the later one. Its 3 seconds tell it
  // from the PRESTATS one, which took 0.
  auto post_df = std::find_if(r.sections.begin(), r.sections.end(), [](const Section& s) {
    return s.command == "df" && s.phase == Phase::kPoststats;
  });
  ASSERT_NE(post_df, r.sections.end());
  EXPECT_EQ(post_df->exe_seconds, 3);
  EXPECT_EQ(post_df->target, "c1");
  // Each section's line is its banner's, after outputs passed over too.
  std::vector<std::string> lines;
  // The error log is left out on purpose: its banner makes no section, so every section's line
  // must fall within these two texts and the last section is the closing date.
  const std::string text = std::string(kHead) + kPost;
  // Relies on each line ending in "\r\n", the last one too; with no end found, at would wrap round
  // to 1 and the loop would not stop.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  for (const Section& s : r.sections) {
    ASSERT_GE(s.line, 1);
    ASSERT_LE(s.line, static_cast<long long>(lines.size()));
    // Section lines count from 1, the vector from 0.
    const std::string& banner = lines[static_cast<std::size_t>(s.line - 1)];
    EXPECT_EQ(banner.substr(0, 12), "=-=-=-=-=-= ") << s.line;
    EXPECT_EQ(banner.substr(banner.size() - s.command.size()), s.command) << s.line;
  }
  EXPECT_EQ(r.sections.back().command, "date");
}

// Status is compared whole, verdict only in part, since verdicts are sentences with more in them.
TEST(Collector, DamagedAndPartialReportsSayWhatTheyAre) {
  struct Case {
    std::string text;
    const char* status;
    const char* verdict;
  };
  // All samples are present here, so the signal message in the log alone makes the difference from
  // a finished run.
  const std::string interrupted = std::string(kHead) + kPost +
                                  "=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\r\n"
                                  "Tue Dec 22 11:00:30 GMT 2026 : Orvex caught signal; quitting... \r\n";
  std::string junk;
  // 7919 is odd, so i * 7919 runs through all 256 byte values before it repeats, NUL and control
  // bytes included. The junk is the same on every run.
  for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 7919) % 256);
  // The first text stops in the middle of a word with no line end, as a cut file does. The
  // configuration-only one has an error log but no samples, and its setting reads TRUE where kHead
  // has FALSE. The last three share the status "not a report", so only the verdict tells an empty
  // input from a binary or a foreign one.
  const Case cases[] = {
      {std::string(kHead) + "=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= sysconfig -av\r\nsys", "incomplete",
       "ends without its error log"},
      {interrupted, "interrupted", "interrupted"},
      // A run that could not reach its controller names why.
      {"*------------- Orvex v7.33_p1 -------------*\r\n"
       "COMMAND_LINE,       -f c1 -S pw:******** \r\n\r\n"
       "=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\r\n"
       "Tue Dec 22 11:00:01 GMT 2026 : FATAL: SSH to filer c1 fails! Quitting. \r\n"
       "Tue Dec 22 11:00:01 GMT 2026 : c1: the client said: Access denied \r\n"
       "Tue Dec 22 11:00:01 GMT 2026 : c1: the client said: FATAL ERROR: No supported "
       "authentication methods available \r\n",
       "incomplete",
       "The run ended early: SSH to filer c1 fails! Quitting. (c1: the client said: Access "
       "denied; c1: the client said: FATAL ERROR: No supported authentication methods "
       "available)"},
      {"CONFIG_ONLY,         set,        \"TRUE\"\r\n"
       "=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\r\n",
       "configuration only", "configuration-only"},
      {"", "not a report", "empty"},
      {junk, "not a report", "binary"},
      {"hello\nworld\n", "not a report", "no orvex banner"},
  };
  for (const Case& c : cases) {
    Report r = read_text(c.text);
    // The verdict is printed on failure to show which case it was, as the status is shared by
    // several.
    EXPECT_EQ(r.run.status(), c.status) << c.verdict;
    EXPECT_THAT(r.run.verdict(), HasSubstr(c.verdict));
  }
}

TEST(Collector, SeriesOfSeveralIterationsJoinInTimeOrder) {
  // The lambda is called on the spot to build the first iteration's file: one row, stamped
  // 11:00:00.
  std::string block = [](const char* begin, const char* figures) {
    return std::string("=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\sysstatM.out\r\nBegin: ") + begin +
           " \r\n  ANY  AVG\r\n" + figures + "\r\n";
  }("Tue Dec 22 11:00:00 GMT 2026", "  40%  20%");
  // The second iteration has two rows, ten minutes later. Only this one carries an Iteration
  // banner, so the expected count of 2 takes in the first, which has none.
  std::string second = "=-=-=-=-=-= BEGIN Iteration 2 =-=-=-=-=-= Tue Dec 22 11:10:00 GMT 2026\r\n"
                       "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\sysstatM.out\r\n"
                       "Begin: Tue Dec 22 11:10:00 GMT 2026 \r\n  ANY  AVG\r\n  50%  30%\r\n  60%  35%\r\n";
  Report r = read_text(std::string(kHead) + block + second);
  ASSERT_EQ(r.series.size(), 1u);
  // One row and two rows of the same file make a single series of three, not two series.
  EXPECT_EQ(r.series[0].rows.size(), 3u);
  EXPECT_EQ(r.run.iterations_seen, 2);
  EXPECT_LT(r.series[0].times[0], r.series[0].times[1]);
}

// Each series is a CSV file of its own on Windows, where names differ only
// if they differ whatever the case, and where CON or NUL.csv is a device.
TEST(Collector, SeriesNamesAreDistinctWindowsFileNames) {
  auto block = [](const char* file, const char* columns) {
    return std::string("=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\") + file +
           "\r\nBegin: Tue Dec 22 11:00:00 GMT 2026 \r\n" + columns + "\r\n  40%  20%\r\n";
  };
  // The two file names differ only in the case of the last letter, and their columns differ as
  // well, so a wrong join would show.
  Report r = read_text(std::string(kHead) + block("sysstatM.out", "  ANY  AVG") +
                       block("sysstatm.out", "  CPU  NFS"));
  ASSERT_EQ(r.series.size(), 2u);
  EXPECT_EQ(r.series[0].id, "c1_sysstatM");
  // The series met first keeps its name; the later one is numbered and keeps its own case.
  EXPECT_EQ(r.series[1].id, "c1_sysstatm_2");

  // Device names are reserved with an extension too, hence "_Com1.x", which also loses its leading
  // underscore. Only the whole part before the dot counts, so con_sysstat passes, and the numbered
  // ports end at 9, so com10 does too.
  EXPECT_EQ(file_safe("nul"), "series_nul");
  EXPECT_EQ(file_safe("_Com1.x"), "series_Com1.x");
  EXPECT_EQ(file_safe("lpt9"), "series_lpt9");
  EXPECT_EQ(file_safe("con_sysstat"), "con_sysstat");
  EXPECT_EQ(file_safe("com10"), "com10");
}

// A temp folder with a blank in its path gives quoted type banners; a Linux
// host's report separates with '/'.
TEST(Collector, TypeBannersOfEveryFormReadAsOneSamplerFile) {
  struct Case {
    const char* banner;
    const char* command;  // as the section keeps it
  };
  // Quotes are dropped from the command that is kept, while the separators stay as the host wrote
  // them.
  const Case cases[] = {
      {"type ...\\c1\\sysstat.out", "type ...\\c1\\sysstat.out"},
      {"type \"...\\c1\\sysstat.out\"", "type ...\\c1\\sysstat.out"},
      {"type .../c1/sysstat.out", "type .../c1/sysstat.out"},
  };
  for (const Case& c : cases) {
    const std::string banner = c.banner;
    // The EXE-TIME line repeats the banner as printed, quotes included, and must still be matched
    // to the section that keeps it without them.
    std::string post = std::string("=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= ") + banner +
                       "\r\nBegin: Tue Dec 22 11:00:10 GMT 2026 \r\n  CPU    NFS\r\n  48%   2809\r\n"
                       "\r\nEXE-TIME of: " + banner + " : 0 seconds\r\n";
    Report r = read_text(std::string(kHead) + post + kErrorLog + kStatistics);
    ASSERT_EQ(r.series.size(), 1u) << banner;
    EXPECT_EQ(r.series[0].id, "c1_sysstat") << banner;
    EXPECT_EQ(r.series[0].source, "sysstat.out") << banner;
    // The sampler file is the last section, as neither the error log nor the statistics add one.
    EXPECT_EQ(r.sections.back().command, c.command) << banner;
    EXPECT_EQ(r.sections.back().exe_seconds, 0) << banner;
  }
}

// The host's system monitor keeps a column whose counter it could not add,
// reading 0: not plotted, and named among the problems.
TEST(Collector, CountersTheHostMonitorCouldNotAddAreNotPlotted) {
  // The monitor's messages stand within the output of another command, ipconfig. Each is a status
  // line, a blank line and then the counter's path in quotes.
  const std::string failures =
      "=-=-=-=-=-= PERF WINHOST PRESTATS =-=-=-=-=-= ipconfig\r\n"
      "Windows IP Configuration\r\n"
      "PdhAddCounter returns 0xc0000bb8\r\n\r\n\"\\Processor(_Total)\\% User Time\" is not a valid counter path\r\n"
      "PdhAddCounter returns 0xc0000bb9\r\n\r\n\"\\System\\File Read Bytes/sec\" is not a valid counter path\r\n";
  // The lines with "==" tie each short column name to its counter path. They are the only link to
  // the messages, which give the path and not the column.
  const std::string file =
      "=-=-=-=-=-= PERF WINHOST POSTSTATS =-=-=-=-=-= type ...\\WINHOST\\system_perfmon.out\r\n"
      "Begin: Tue Dec 22 11:00:10 GMT 2026 \r\n"
      "   %usr \t== \\Processor(_Total)\\% User Time \r\n"
      "   %cpu \t== \\Processor(_Total)\\% Processor Time \r\n"
      "FR kb/s \t== \\System\\File Read Bytes/sec \r\n"
      "\t   %usr\t   %cpu\tFR kb/s\r\n"
      "0 s\t      0\t     12\t      0\r\n"
      "1 s\t      0\t     30\t      0\r\n"
      "Begin: Tue Dec 22 11:00:12 GMT 2026 \r\n";
  struct Case {
    std::string report;
    std::vector<std::string> columns;  // plotted
    std::size_t not_plotted;
    long long failed;
  };
  // With the messages, %usr and FR kb/s are dropped, and the failures are these two and the log's
  // bogus: 3. Without them the same zeros are plotted, so a column is never dropped just for
  // reading 0.
  const Case cases[] = {
      {std::string(kHead) + failures + file + kErrorLog + kStatistics, {"%cpu"}, 2, 3},
      // Without the messages every column is a measurement.
      {std::string(kHead) + file + kErrorLog + kStatistics, {"%usr", "%cpu", "FR kb/s"}, 0, 1},
  };
  for (const Case& c : cases) {
    Report r = read_text(c.report);
    auto s = std::find_if(r.series.begin(), r.series.end(), [](const Series& x) { return x.id == "WINHOST_system_perfmon"; });
    ASSERT_NE(s, r.series.end());
    std::vector<std::string> names;
    for (const Column& col : s->columns) names.push_back(col.name);
    EXPECT_EQ(names, c.columns);
    // Dropping a column must take its figure out of each row as well, or figures would stand under
    // the wrong names.
    for (const auto& row : s->rows) EXPECT_EQ(row.size(), c.columns.size());
    std::vector<NotPlotted> perfmon;
    for (const NotPlotted& n : r.not_plotted) {
      if (n.file == "system_perfmon.out") perfmon.push_back(n);
    }
    ASSERT_EQ(perfmon.size(), c.not_plotted);
    EXPECT_EQ(r.problems.failed.count, c.failed);  // the error log's own failure is one
    // With no entries there is nothing to index below.
    if (c.not_plotted == 0) continue;
    // Entries follow the order of the columns: %usr first, then FR kb/s.
    EXPECT_THAT(perfmon[0].reason, HasSubstr("%usr"));
    EXPECT_THAT(perfmon[0].reason, HasSubstr("\\Processor(_Total)\\% User Time could not be added (PdhAddCounter returns 0xc0000bb8)"));
    EXPECT_THAT(perfmon[1].reason, HasSubstr("FR kb/s"));
    // The counters' failures come before the log's, as they are met earlier in the report, and
    // they are charged to the host, not to a controller.
    EXPECT_EQ(r.problems.failed.items[0].target, "WINHOST");
    EXPECT_THAT(r.problems.failed.items[0].command, HasSubstr("\\Processor(_Total)\\% User Time"));
  }
}

}  // namespace
}  // namespace orvex_view
