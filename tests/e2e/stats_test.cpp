// Stats instances in whole runs: the TIME and TIME_DELTA lines of
// a selective-mode controller, the reformatted dump of an all-objects
// controller, and pretend mode leaving the controller alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Splits a report banner into its label and the command after the last marker: "=-=-=-=-=-= PERF
// c1 POSTSTATS =-=-=-=-=-= stats stop -I x" gives "stats stop -I x" as the second group. The first
// two tests walk the report with it to find the stats commands, and then read the stamp and the
// duration at fixed distances below the banner.
const std::regex kBanner(R"(^=-=-=-=-=-= (.*) =-=-=-=-=-= (.*)$)");
// The day needs two digits, so "Mar 03" matches and a day padded with a blank does not.
const std::regex kStamp(R"(^TIME: (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d GMT \d{4}$)");

// The minutes, seconds and total of a TIME_DELTA line in the given form; false
// when the line has another form.
bool read_delta(const std::string& line, const std::regex& form, long* minutes, long* seconds, long* total) {
  // The whole line has to match. On false the three results are left as they were, so callers set
  // them to -1 first; the sum check after the call then fails too, since -1 * 60 - 1 is -61 and
  // not -1.
  std::smatch m;
  if (!std::regex_match(line, m, form)) return false;
  *minutes = std::stol(m[1]);
  *seconds = std::stol(m[2]);
  *total = std::stol(m[3]);
  return true;
}

// Compares whole lines, not parts of them. The index is signed so that -1 can mean that the text
// is not there.
long index_of(const std::vector<std::string>& lines, const std::string& text, long from = 0) {
  for (long i = from; i < static_cast<long>(lines.size()); ++i) {
    if (lines[i] == text) return i;
  }
  return -1;
}

TEST(Stats, SelectiveModeStartsAndStopsAreTimed) {
  e2e::Workspace ws("Stats_SelectiveMode");
  ws.controller("c1").set_release("Quendal Release 7.1.2: Tue Mar  3 2009");
  e2e::RunResult r = e2e::run(ws, e2e::orvex_options({"-f", "c1", "-F", "-t", "0", "-I"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = e2e::lines(r.out);
  // Neither figure is padded in this form: 65 seconds reads "1:5 (65s)", and "1:05 (65s)" is
  // refused. Seconds stay below 60.
  const std::regex unpadded(R"(^TIME_DELTA: (0|[1-9]\d*):(\d|[1-5]\d) \((\d+)s\)$)");
  int starts = 0, stops = 0;
  // Written as i + 2 because size() - 2 would wrap round to a huge number for a report of fewer
  // than two lines.
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, kBanner)) continue;
    const std::string command = m[2];
    if (command.rfind("stats start -I ", 0) == 0) {
      ++starts;
      EXPECT_TRUE(std::regex_match(lines[i + 1], kStamp)) << lines[i + 1];
      // A start has no duration yet, so only its stamp may stand there.
      EXPECT_THAT(lines[i + 2], Not(HasSubstr("TIME_DELTA"))) << command;
    } else if (command.rfind("stats stop -I ", 0) == 0) {
      ++stops;
      EXPECT_TRUE(std::regex_match(lines[i + 1], kStamp)) << lines[i + 1];
      long minutes = -1, seconds = -1, total = -1;
      EXPECT_TRUE(read_delta(lines[i + 2], unpadded, &minutes, &seconds, &total)) << lines[i + 2];
      EXPECT_EQ(minutes * 60 + seconds, total) << lines[i + 2];
      // The lines come before the command's own output, the dump.
      ASSERT_LT(i + 3, lines.size());
      EXPECT_EQ(lines[i + 3].rfind("StatisticsID: ", 0), 0u) << command;
    }
  }
  // The checks in the loop run only for banners that were found; this minimum keeps a report
  // without any from passing.
  EXPECT_GE(starts, 5);
  EXPECT_EQ(stops, starts);
  // That prefix names the main instance of the all-objects mode, which must not be used here.
  EXPECT_THAT(r.out, Not(HasSubstr("orvex_stats_")));
}

TEST(Stats, AllObjectsDumpIsReformattedIntoASectionPerObject) {
  e2e::Workspace ws("Stats_AllObjects");
  // Two processors are needed for the processor1 counter that is looked for further down.
  ws.controller("c1").set_processors(2);
  // Several read and write pieces of the reformatter.
  ws.write_file("controllers/c1/stats_dump_size", "3m\n");
  e2e::RunResult r = e2e::run(ws, e2e::orvex_options({"-f", "c1", "-F", "-t", "0", "-I"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = e2e::lines(r.out);

  // The start, under the prestats catalogue's last label; the stop has no banner.
  long start_at = -1;
  std::string instance;
  for (long i = 0; i < static_cast<long>(lines.size()); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, kBanner)) continue;
    std::string command = m[2];
    if (command.rfind("stats start -I orvex_stats_", 0) == 0) {
      start_at = i;
      // Only the instance name is kept, because the raw dump's id line must repeat it.
      instance = command.substr(std::string("stats start -I ").size());
    }
    EXPECT_NE(command.rfind("stats stop -I orvex_stats_", 0), 0u) << lines[i];
  }
  ASSERT_GE(start_at, 0);
  // The digits that end the name are the start time, in the same seconds as the ORVEX_EPOCH lines.
  // The check above guarantees that a name was found; substr would throw on an empty one.
  long started = std::stol(instance.substr(std::string("orvex_stats_").size()));

  long begin = index_of(lines, "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c1");
  long typed = -1;
  for (long i = begin; i < static_cast<long>(lines.size()) && typed < 0; ++i) {
    if (lines[i].find(e2e::separators("=-=-=-=-=-= type ...\\c1\\stats.out")) != std::string::npos) typed = i;
  }
  ASSERT_GT(begin, 0);
  ASSERT_GT(typed, begin);

  // The sections follow the poststats banner, up to the catalogue's first
  // command banner.
  const std::regex padded(R"(^TIME_DELTA: (\d\d+):(\d\d) \((\d+)s\)$)");
  std::vector<std::string> labels;
  long counter_lines = 0;
  bool domain_busy = false;
  for (long i = begin + 1; i < typed; ++i) {
    const std::string& line = lines[i];
    if (line.rfind("=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= stats stop -I ", 0) == 0) {
      // The section's label is the last word of its banner.
      labels.push_back(line.substr(line.rfind(' ') + 1));
      ASSERT_GE(i, 3);
      EXPECT_EQ(lines[i - 1], "");
      ASSERT_EQ(lines[i - 2].rfind("ORVEX_EPOCH: ", 0), 0u);
      // 13 is the length of "ORVEX_EPOCH: ", so the rest of the line is the number.
      long stopped = std::stol(lines[i - 2].substr(13));
      EXPECT_TRUE(std::regex_match(lines[i + 1], kStamp)) << lines[i + 1];
      long minutes = -1, seconds = -1, total = -1;
      EXPECT_TRUE(read_delta(lines[i + 2], padded, &minutes, &seconds, &total)) << lines[i + 2];
      // The duration must be the epoch above the section minus the number in the instance name:
      // with 1000 in the name and an epoch of 1065 it is 65.
      EXPECT_EQ(total, stopped - started);
      EXPECT_EQ(minutes * 60 + seconds, total);
      // Skips the TIME and TIME_DELTA lines, whose colons would otherwise make them count as
      // counters below.
      i += 2;
    } else if (line.rfind("=-=-=-=-=-=", 0) == 0) {
      // The first banner that is not a stats stop belongs to the next command and ends the
      // sections.
      break;
    } else if (line.find(':') != std::string::npos && line.rfind("ORVEX_EPOCH", 0) != 0) {
      ++counter_lines;
      EXPECT_EQ(line.rfind("StatisticsID", 0), std::string::npos) << line;
      domain_busy = domain_busy || line.rfind("processor:processor1:domain_busy.kahuna:", 0) == 0;
    }
  }
  // The labels are indexed next, so fewer than three must stop the test. Further sections are
  // allowed.
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(labels[0], "orvex_system");
  EXPECT_EQ(labels[1], "orvex_processor");
  EXPECT_EQ(labels[2], "orvex_nfs");
  EXPECT_TRUE(domain_busy);

  // Every counter of the raw dump, typed after the sections, is there once:
  // all but its id line and its header lines.
  long raw = 0;
  long i = typed + 1;
  ASSERT_LT(i, static_cast<long>(lines.size()));
  EXPECT_EQ(lines[i], "StatisticsID: " + instance);
  // The raw dump ends at the first blank line, which also means that back() below is not called on
  // an empty line.
  for (++i; i < static_cast<long>(lines.size()) && !lines[i].empty(); ++i) {
    // A header line ends with its colon, while a counter has its value after it.
    if (lines[i].back() != ':') ++raw;
  }
  EXPECT_GT(raw, 50000);
  // A counter lost or doubled where two pieces meet would change the total. Only the numbers of
  // lines are compared, not the names.
  EXPECT_EQ(counter_lines, raw);
}

TEST(Stats, PretendModeEchoesTheMainInstanceAndTouchesNoController) {
  e2e::Workspace ws("Stats_Pretend");
  ws.controller("c1");
  e2e::RunResult r = e2e::run(ws, e2e::orvex_options({"-f", "c1", "-F", "-t", "0", "-I", "-x"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::smatch m;
  // The name is captured from the echoed start so that the next check can demand a stop of the
  // same instance.
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(Filer: stats start -I (orvex_stats_\d+)\r\n)")));
  EXPECT_THAT(r.out, HasSubstr("Filer: stats stop -I " + m[1].str() + "\r\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("POSTSTATS =-=-=-=-=-= stats stop -I")));
  EXPECT_THAT(r.err, Not(HasSubstr("no such instance")));
  const std::string state = ws.controllers_path() + "/c1/state";
  // The folder may not exist after a pretend run, and directory_iterator throws on a missing path.
  if (std::filesystem::exists(state)) {
    for (const auto& entry : std::filesystem::directory_iterator(state)) {
      EXPECT_NE(entry.path().filename().string().rfind("stats-", 0), 0u) << entry.path();
    }
  }
}

}  // namespace
