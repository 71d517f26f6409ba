// The simulator's sampling and stateful commands under Wine: rows per
// interval on the simulated clock, statit begin and end, stats instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <set>
#include <vector>

#include "harness.h"

namespace {

using e2e::Controller;
using e2e::RunOptions;
using e2e::RunResult;
using e2e::Workspace;

// Parameterised tests have slashes in their names, which would read as folders in a workspace
// name. "Ctlsim/CtlsimSampling.RowsPerIntervalOnTheScaledClock/vif_stat_rounds_file" becomes the
// same text with underscores. It must be called from inside a running test, as there is no current
// test info elsewhere.
std::string test_name() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

// The seconds are real time around the whole client run, start-up of the program included. They
// can therefore prove that a command slept long enough, but not how long it slept exactly.
struct Timed {
  RunResult result;
  double seconds = 0;
};

RunOptions rsh_options(const std::string& host, const std::string& command, double scale) {
  RunOptions options;
  options.program = e2e::tier().rsh;
  options.args = {host, "-l", "root", "-n", command};
  options.sim_time_scale = scale;
  options.timeout_seconds = 60;
  return options;
}

// Each call is a client process of its own. Whatever a later call relies on, such as a begun
// statit or a started stats instance, has to outlive the process that created it. At the default
// scale, 100 simulated seconds cost a tenth of a second.
Timed rsh(Workspace& ws, const std::string& host, const std::string& command, double scale = 0.001) {
  auto begin = std::chrono::steady_clock::now();
  Timed timed;
  timed.result = e2e::run(ws, rsh_options(host, command, scale));
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return timed;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = line.find_first_not_of(" \t", at)) != std::string::npos) {
    size_t end = line.find_first_of(" \t", at);
    // For the last word end is npos; substr then takes the rest of the line, and the next search
    // from npos finds nothing, which ends the loop.
    out.push_back(line.substr(at, end == std::string::npos ? end : end - at));
    at = end;
  }
  return out;
}

// A figure of a row: digits with an optional fraction and "%".
bool is_figure(std::string word) {
  // Only one trailing percent sign is dropped, so "12%" and "3.5" are figures, while "%" alone
  // becomes empty and is refused. A minus sign is not accepted either, and the column check in the
  // sampling test relies on figures not being negative.
  if (!word.empty() && word.back() == '%') word.pop_back();
  return !word.empty() && word.find_first_not_of("0123456789.") == std::string::npos;
}

// The lines made of figures only (the rows of a sampling table), a LUN path
// at the end of a row left off.
std::vector<std::vector<std::string>> figure_rows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : e2e::lines(out)) {
    std::vector<std::string> fields = words(line);
    // The size test also keeps back() away from the empty field list of a blank line. With the
    // path gone, "5 0 12 /vol/vol1/lun0" counts as a row of three figures.
    if (fields.size() > 1 && fields.back()[0] == '/') fields.pop_back();
    // Starting from "not empty" keeps blank lines out; otherwise a line with no fields would pass
    // as a row in which nothing failed.
    bool all = !fields.empty();
    for (const std::string& field : fields) all = all && is_figure(field);
    if (all) rows.push_back(fields);
  }
  return rows;
}

// The figures of the summary line that starts with label ("Min", ...).
std::vector<std::string> summary_row(const std::string& out, const std::string& label) {
  for (const std::string& line : e2e::lines(out)) {
    std::vector<std::string> fields = words(line);
    if (!fields.empty() && fields[0] == label) return {fields.begin() + 1, fields.end()};
  }
  // An empty result means that no line has the label; the sampling test uses this to check that a
  // command printed no summary.
  return {};
}

// Reading stops at the first character that is not part of a number, so "12%" gives 12. Text
// without a number gives 0, and so does the empty string for a missing line, which is why callers
// check for a value above zero before they divide by it.
double number(const std::string& figure) { return atof(figure.c_str()); }

size_t count_prefixed(const std::string& out, const std::string& prefix) {
  size_t count = 0;
  // The search is anchored at position 0, so a prefix found later in the line does not count; the
  // comparison adds 1 or 0.
  for (const std::string& line : e2e::lines(out)) count += line.rfind(prefix, 0) == 0;
  return count;
}

// The value of "prefix<value>" on the first line that starts with prefix.
std::string value_after(const std::string& out, const std::string& prefix) {
  for (const std::string& line : e2e::lines(out))
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  // A missing line and a line with nothing after the prefix look the same to the caller.
  return "";
}

// ---------------------------------------------------------------- sampling

struct SamplingCase {
  const char* name;
  const char* command;
  // Intervals times rows per interval: "lun stats -c 5" on the two LUNs of the test gives 5 * 2 =
  // 10, whereas "sysstat -c 5" gives 5.
  size_t rows;              // figure rows expected
  // Count times interval, for example 5 * 200 or 4 * 250. A changed command needs this figure
  // changed with it, as the test takes its lower time limit from here.
  double simulated_seconds;  // the command's own sleeps
  bool summary;
};

// Processors: 3 (see the fixture); each command sleeps 1000 simulated
// seconds, two real seconds at the scale used, a quarter hour unscaled.
const SamplingCase kSamplingCases[] = {
    {"sysstat_extended", " sysstat -s -c 5 -x 200 ", 5, 1000, true},
    {"sysstat_per_processor", " sysstat -M -s -c 4 250 ", 4, 1000, true},
    {"sysstat_without_summary", " sysstat -c 2 500 ", 2, 1000, false},
    {"lun_stats_two_luns", " lun stats -c 5 -i 200 -o ", 10, 1000, false},
    {"vif_stat_rounds_file", " vif stat vif1 250 ", 4, 1000, false},
};

// GoogleTest finds this overload through the namespace of the type and prints the case by name;
// without it, a failure would show the raw bytes of the struct.
void PrintTo(const SamplingCase& c, std::ostream* os) { *os << c.name; }

class CtlsimSampling : public testing::TestWithParam<SamplingCase> {};

TEST_P(CtlsimSampling, RowsPerIntervalOnTheScaledClock) {
  const SamplingCase& c = GetParam();
  Workspace ws(test_name());
  ws.controller("c1").set_processors(3).set_vifs({"vif1"});
  // Two LUNs, so that each interval of lun stats brings two rows. Their paths end the rows and are
  // removed by figure_rows.
  ws.write_file("controllers/c1/luns", "/vol/vol1/lun0\n/vol/vol2/db\n");
  // The vif stat command has an interval but no count. This file ends it after four rounds, 4 *
  // 250 = 1000 simulated seconds; without it the command would run into the time-out.
  ws.write_file("controllers/c1/vif_stat_rounds", "4\n");
  const double scale = 0.002;

  Timed run = rsh(ws, "c1", c.command, scale);

  // Unscaled, the 1000 seconds would far exceed the 60 allowed, so a time-out here points at the
  // scale.
  ASSERT_FALSE(run.result.timed_out) << "the time scale was not applied";
  EXPECT_EQ(run.result.err, "");
  // Only a lower limit: process start-up adds an unknown amount. For these cases it is 1000 *
  // 0.002 = 2 seconds.
  EXPECT_GE(run.seconds, c.simulated_seconds * scale);
  std::vector<std::vector<std::string>> rows = figure_rows(run.result.out);
  ASSERT_EQ(rows.size(), c.rows) << run.result.out;
  // Every row is measured against the first; a row with a lost or split figure shows up here,
  // before the columns are compared.
  for (const auto& row : rows) EXPECT_EQ(row.size(), rows[0].size()) << run.result.out;
  std::vector<std::string> least = summary_row(run.result.out, "Min");
  std::vector<std::string> mean = summary_row(run.result.out, "Avg");
  std::vector<std::string> most = summary_row(run.result.out, "Max");
  if (!c.summary) {
    EXPECT_TRUE(least.empty() && mean.empty() && most.empty()) << run.result.out;
    return;
  }
  ASSERT_EQ(least.size(), rows[0].size()) << run.result.out;
  ASSERT_EQ(mean.size(), rows[0].size());
  ASSERT_EQ(most.size(), rows[0].size());
  for (size_t column = 0; column < rows[0].size(); ++column) {
    // The start values lose against any real figure: high may begin at -1 because is_figure lets
    // no negative number through.
    double low = 1e18, high = -1, sum = 0;
    for (const auto& row : rows) {
      double value = number(row[column]);
      low = std::min(low, value);
      high = std::max(high, value);
      sum += value;
    }
    // Exact comparison is fine for the least and the greatest, since each must repeat a figure
    // already printed in one of the rows.
    EXPECT_EQ(number(least[column]), low) << "column " << column;
    EXPECT_EQ(number(most[column]), high) << "column " << column;
    // The mean is worked out from printed figures and may itself be rounded. For rows of 3 and 4
    // the mean is 3.5, and a printed 3 or 4 both pass.
    EXPECT_NEAR(number(mean[column]), sum / rows.size(), 1.0) << "column " << column;
  }
}

INSTANTIATE_TEST_SUITE_P(Ctlsim, CtlsimSampling, testing::ValuesIn(kSamplingCases),
                         [](const testing::TestParamInfo<SamplingCase>& info) { return info.param.name; });

TEST(CtlsimSamplingForms, PerProcessorColumnsFollowTheProcessorCount) {
  Workspace ws(test_name());
  for (int processors : {1, 6}) {
    // The second pass changes the same controller in the same workspace, so the new count has to
    // take effect on the next command.
    ws.controller("c1").set_processors(processors);

    Timed run = rsh(ws, "c1", " sysstat -M -c 2 1 ");

    // Processors are numbered from 0. With one, CPU0 must appear and CPU1 must not; with six, the
    // pair is CPU5 and CPU6.
    std::string last = "CPU" + std::to_string(processors - 1);
    std::string beyond = "CPU" + std::to_string(processors);
    EXPECT_NE(run.result.out.find(last), std::string::npos) << run.result.out;
    EXPECT_EQ(run.result.out.find(beyond), std::string::npos) << run.result.out;
    std::vector<std::vector<std::string>> rows = figure_rows(run.result.out);
    ASSERT_EQ(rows.size(), 2u) << run.result.out;
    // ANY, AVG, a column per processor, five domains.
    EXPECT_EQ(rows[0].size(), 2u + processors + 5u) << run.result.out;
  }
}

// The load file scales the rate columns and nothing else; anything but a
// number above 0 and at most 100 leaves every figure as it was.
TEST(CtlsimSamplingForms, TheLoadFactorScalesRatesOnly) {
  Workspace ws(test_name());
  Controller& c1 = ws.controller("c1");
  const char* const commands[] = {" sysstat -x -c 2 1 ", " lun stats -o -c 2 -i 1 "};
  std::vector<std::vector<std::vector<std::string>>> plain;
  for (const char* command : commands) plain.push_back(figure_rows(rsh(ws, "c1", command).result.out));
  for (const char* ignored : {"", "abc", "0", "-2", "101", "1.5x", "nan"}) {
    c1.set_load(ignored);
    for (std::size_t i = 0; i < plain.size(); ++i) {
      EXPECT_EQ(figure_rows(rsh(ws, "c1", commands[i]).result.out), plain[i])
          << "load '" << ignored << "': " << commands[i];
    }
  }
  c1.set_load("2\n");
  for (std::size_t i = 0; i < plain.size(); ++i) {
    std::vector<std::vector<std::string>> doubled = figure_rows(rsh(ws, "c1", commands[i]).result.out);
    ASSERT_EQ(doubled.size(), plain[i].size()) << commands[i];
    ASSERT_FALSE(doubled.empty()) << commands[i];
    // A column is scaled in every row or in none.
    std::size_t scaled = 0;
    for (std::size_t column = 0; column < plain[i][0].size(); ++column) {
      bool all = true, none = true;
      for (std::size_t row = 0; row < plain[i].size(); ++row) {
        const std::string& was = plain[i][row][column];
        const std::string& now = doubled[row][column];
        none = none && now == was;
        all = all && std::fabs(number(now) - 2 * number(was)) <= 1;
      }
      EXPECT_TRUE(all || none) << commands[i] << " column " << column;
      scaled += all && !none;
    }
    EXPECT_GT(scaled, 0u) << commands[i];
    EXPECT_LT(scaled, plain[i][0].size()) << commands[i];
  }
}

TEST(CtlsimSamplingForms, ProtocolCountersComeInRounds) {
  Workspace ws(test_name());
  ws.controller("c1");
  const double scale = 0.002;

  Timed run = rsh(ws, "c1", "priv set admin; stats show -r -i 250 -n 4 system nfsv3 cifs fcp iscsi", scale);

  ASSERT_FALSE(run.result.timed_out);
  EXPECT_EQ(run.result.err, "");
  // Four rounds of 250 simulated seconds, so at least 2 real seconds at this scale.
  EXPECT_GE(run.seconds, 1000 * scale);
  // One line of each object's first counter per round.
  for (const char* counter : {"system:system:nfs_ops:", "nfsv3:nfs:nfsv3_ops:", "cifs:cifs:cifs_ops:",
                              "fcp:fcp:fcp_ops:", "iscsi:iscsi:iscsi_ops:"})
    EXPECT_EQ(count_prefixed(run.result.out, counter), 4u) << counter << "\n" << run.result.out;
  // The lun object was not asked for, so none of its counters may slip in.
  EXPECT_EQ(count_prefixed(run.result.out, "lun:"), 0u);
}

struct ErrorCase {
  const char* name;
  const char* command;
};

// Refused commands answer on standard error only, at once.
const ErrorCase kErrorCases[] = {
    {"sysstat_bad_count", " sysstat -c zero 1 "},
    {"sysstat_two_forms", " sysstat -x -M -c 2 1 "},
    {"stats_show_unknown_object", " stats show -i 1 -n 2 system warpdrive "},
    {"lun_stats_unknown_lun", " lun stats -c 2 -i 1 /vol/none/lun9 "},
    {"vif_stat_unknown_vif", " vif stat e9z "},
    {"vif_stat_without_name", " vif stat "},
    {"statit_end_without_begin", " statit -e "},
    {"statit_without_option", " statit "},
    {"stats_stop_unknown_instance", " stats stop -I orvex_never "},
    {"stats_start_unknown_object", " stats start -I orvex_x warpdrive "},
    {"stats_start_without_name", " stats start nfsv3 "},
    {"prof_off_when_not_on", " prof off "},
    {"prof_dump_without_profile", " prof dump "},
    {"trace_enable_without_trace", " trace enable SK 7 "},
    {"trace_stop_without_trace", " trace stop "},
    {"trace_start_bad_buffer_size", " trace start -b 40q "},
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class CtlsimRefusal : public testing::TestWithParam<ErrorCase> {};

// Every case gets a fresh workspace. Cases such as "statit -e" or "prof off" depend on it: nothing
// has been begun there, so the refusal comes from the missing state.
TEST_P(CtlsimRefusal, ErrorOnStandardErrorOnly) {
  Workspace ws(test_name());
  // One interface does exist, so "vif stat e9z" is refused for its name and not because the
  // controller has no interfaces at all.
  ws.controller("c1").set_vifs({"vif1"});

  Timed run = rsh(ws, "c1", GetParam().command);

  EXPECT_FALSE(run.result.timed_out);
  EXPECT_EQ(run.result.out, "");
  EXPECT_NE(run.result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Ctlsim, CtlsimRefusal, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST(CtlsimSamplingEnd, EndedClientLeavesWholeRows) {
  Workspace ws(test_name());
  ws.controller("c1").set_vifs({"vif1"});  // no vif_stat_rounds: runs until ended
  // Started rather than run, because the command has no end of its own and the test must choose
  // when to stop waiting.
  e2e::RunningProgram program = e2e::start(ws, rsh_options("c1", " vif stat vif1 ", 0.01));

  // Three real seconds at a scale of 0.01 are 300 simulated ones, which has to be enough for the
  // five rows asked for below.
  RunResult ended = program.wait(3.0);

  EXPECT_TRUE(ended.timed_out) << "vif stat ended by itself";
  // Guards the substr below, whose start position would wrap around on output shorter than two
  // characters.
  ASSERT_GE(ended.out.size(), 2u);
  EXPECT_EQ(ended.out.substr(ended.out.size() - 2), "\r\n") << "a row was cut";
  std::vector<std::vector<std::string>> rows = figure_rows(ended.out);
  ASSERT_GE(rows.size(), 5u) << ended.out;
  for (const auto& row : rows) EXPECT_EQ(row.size(), rows[0].size());
}

// ------------------------------------------------------------------ statit

double elapsed_of(const std::string& report) {
  // When the report has no such line, the word list is empty and at(0) throws, which fails the
  // test instead of yielding a false 0. Taking the first word leaves off whatever follows the
  // number.
  return number(words(value_after(report, "                     Elapsed: ")).at(0));
}

std::vector<std::string> statit_reports(const std::string& out) {
  std::vector<std::string> reports;
  for (const std::string& line : e2e::lines(out)) {
    // A Hostname line opens a new report and the lines after it are added to that one; anything
    // before the first such line is dropped.
    if (line.rfind("Hostname: ", 0) == 0) reports.emplace_back();
    if (!reports.empty()) reports.back() += line + "\n";
  }
  return reports;
}

TEST(CtlsimStatit, EachReportCoversTheTimeSinceItsBegin) {
  Workspace ws(test_name());
  // The delay sits in the end command, so each pair of begin and end spans at least 100 simulated
  // seconds, half a real second at 0.005.
  ws.controller("c1").slow("statit -e", 100);

  Timed run = rsh(ws, "c1", " statit -b ; statit -e ; statit -b ; statit -e ; statit -e ", 0.005);

  std::vector<std::string> reports = statit_reports(run.result.out);
  // Three ends but two reports, since the last end finds no open begin.
  ASSERT_EQ(reports.size(), 2u) << run.result.out;
  for (const std::string& report : reports) {
    double elapsed = elapsed_of(report);
    EXPECT_GE(elapsed, 100.0) << report;
    // A second report measured from the first begin would cover both delays, 200 seconds or more.
    // The limit of 180 lies below that and still leaves 80 simulated seconds, 0.4 real ones, for
    // the machine.
    EXPECT_LT(elapsed, 180.0) << "measured from an earlier begin?\n" << report;
  }
  // The third end has no begin of its own.
  EXPECT_NE(run.result.err.find("statit"), std::string::npos) << run.result.err;
}

TEST(CtlsimStatit, BeginBelongsToItsController) {
  Workspace ws(test_name());
  ws.controller("c1");
  ws.controller("c2");
  ASSERT_EQ(rsh(ws, "c1", " statit -b ").result.err, "");

  // The end on c2 comes first on purpose: if it used up the begin of c1, the end on c1 right after
  // it would fail.
  Timed other = rsh(ws, "c2", " statit -e ");
  Timed own = rsh(ws, "c1", " statit -e ");

  EXPECT_EQ(other.result.out, "");
  EXPECT_NE(other.result.err, "");
  EXPECT_EQ(own.result.err, "");
  EXPECT_EQ(statit_reports(own.result.out).size(), 1u) << own.result.out;
}

// ---------------------------------------------------------- stats instances

// A counter dump has the lines a reformatter reads: the id line first, then
// "object:instance:counter:value" lines and "object:instance:counter:"
// headers, each header followed by "\tlabel: value" lines.
void expect_dump_form(const std::string& dump, const std::string& name) {
  std::vector<std::string> lines = e2e::lines(dump);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "StatisticsID: " + name);
  // False at the start, so a label line directly after the id line is reported.
  bool in_header = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line[0] == '\t') {
      EXPECT_TRUE(in_header) << "label line outside a header: " << line;
      EXPECT_NE(line.find(": "), std::string::npos) << line;
      continue;
    }
    // Values and headers both have three colons: "system:system:nfs_ops:42" and
    // "system:system:nfs_ops:" differ only in what follows the last one. A name or value with a
    // colon of its own would upset a reader that splits on them.
    size_t colons = std::count(line.begin(), line.end(), ':');
    EXPECT_EQ(colons, 3u) << line;
    // A closing colon means a header. The state holds until the next line that does not begin with
    // a tab, so one header may have many label lines.
    in_header = line.back() == ':';
    if (in_header) {
      ASSERT_LT(i + 1, lines.size()) << "header without labels";
      EXPECT_EQ(lines[i + 1][0], '\t') << "header without labels: " << line;
    }
  }
}

// The object is the text before the first colon: "processor:processor1:domain_busy:" gives
// "processor". Repeats collapse in the set, so the tests can compare the whole set and notice an
// extra object as well as a missing one.
std::set<std::string> objects_of(const std::string& dump) {
  std::set<std::string> objects;
  for (const std::string& line : e2e::lines(dump))
    if (!line.empty() && line[0] != '\t' && line.rfind("StatisticsID", 0) != 0)
      objects.insert(line.substr(0, line.find(':')));
  return objects;
}

TEST(CtlsimStatsInstance, StopDumpsTheStartedObjectsOnce) {
  Workspace ws(test_name());
  // The third name holds quotes and command separators. The check for INJECTED further down
  // expects it to be absent from the dump of all objects.
  ws.controller("c1").set_processors(2).set_volumes(
      {{"vol0", false}, {"dbvol", true}, {"vol9\"&echo INJECTED>x.txt&\"", false}});
  // The third start names no object, which makes its instance count all of them. All three are
  // started by one client and stopped by others.
  ASSERT_EQ(rsh(ws, "c1", " stats start -I orvex_pri priorityqueue prisched ; stats start -I orvex_proc processor ; "
                          "stats start -I orvex_all ")
                .result.err,
            "");

  Timed pri = rsh(ws, "c1", " stats stop -I orvex_pri ");
  Timed proc = rsh(ws, "c1", " stats stop -I orvex_proc processor ");
  Timed all = rsh(ws, "c1", " stats stop -I orvex_all ");
  // Stops an instance that is already gone; it must be refused and print no second dump.
  Timed again = rsh(ws, "c1", " stats stop -I orvex_proc ");

  expect_dump_form(pri.result.out, "orvex_pri");
  expect_dump_form(proc.result.out, "orvex_proc");
  expect_dump_form(all.result.out, "orvex_all");
  EXPECT_EQ(objects_of(pri.result.out), (std::set<std::string>{"priorityqueue", "prisched"}));
  EXPECT_EQ(objects_of(proc.result.out), std::set<std::string>{"processor"});
  // Two processors are numbered 0 and 1, so processor1 must have its line and processor2 none.
  EXPECT_EQ(count_prefixed(proc.result.out, "processor:processor1:domain_busy:"), 1u) << proc.result.out;
  EXPECT_EQ(count_prefixed(proc.result.out, "processor:processor2:"), 0u) << proc.result.out;
  std::set<std::string> every = objects_of(all.result.out);
  for (const char* object : {"system", "processor", "nfsv3", "volume", "lun", "disk", "ifnet"})
    EXPECT_EQ(every.count(object), 1u) << object;
  EXPECT_GT(count_prefixed(all.result.out, "volume:dbvol:"), 0u);
  EXPECT_EQ(all.result.out.find("INJECTED"), std::string::npos) << "no volume of a controller";
  EXPECT_EQ(again.result.out, "");
  EXPECT_NE(again.result.err, "") << "a stopped instance is gone";
}

TEST(CtlsimStatsInstance, CountsCoverTheInstancesOwnTime) {
  Workspace ws(test_name());
  // long runs 200 simulated seconds, short the last 100 of them.
  ws.controller("c1").slow("stats start -I short*", 100).slow("stats stop -I short*", 100);

  Timed run = rsh(ws, "c1",
                  " stats start -I long system ; stats start -I short system ; stats stop -I short ; "
                  "stats stop -I long ",
                  0.005);

  ASSERT_EQ(run.result.err, "");
  std::string both = run.result.out;
  // short is stopped first, so its dump comes first and everything ahead of the id line of long
  // belongs to it.
  size_t split = both.find("StatisticsID: long");
  ASSERT_NE(split, std::string::npos) << both;
  std::string short_dump = both.substr(0, split), long_dump = both.substr(split);
  for (const char* counter : {"system:system:nfs_ops:", "system:system:disk_data_read:"}) {
    double short_count = number(value_after(short_dump, counter));
    double long_count = number(value_after(long_dump, counter));
    ASSERT_GT(short_count, 0) << short_dump;
    // Expected 200 / 100 = 2. Lost time adds to both counts and pulls the ratio down a little: 20
    // extra seconds each give 220 / 120, about 1.83, still within 0.3.
    EXPECT_NEAR(long_count / short_count, 2.0, 0.3) << counter;
  }
}

// Six clients start eight instances each at the same time on one controller. If one client
// overwrote what another had just recorded, a later stop would find its instance missing, giving
// an error and fewer than 48 dumps.
TEST(CtlsimStatsInstance, ConcurrentClientsKeepEveryInstance) {
  Workspace ws(test_name());
  ws.controller("c1");
  const int kClients = 6, kEach = 8;
  std::vector<std::future<Timed>> starts;
  for (int client = 0; client < kClients; ++client) {
    std::string command;
    for (int i = 0; i < kEach; ++i)
      command += "stats start -I i" + std::to_string(client) + "_" + std::to_string(i) + " nvram ; ";
    // The async policy gives each client its own thread; the default policy may put the work off
    // until get() and run the clients one after another. The command is copied because the loop
    // variable is gone before the thread is done, while ws outlives all the futures.
    starts.push_back(std::async(std::launch::async, [&ws, command] { return rsh(ws, "c1", command); }));
  }
  // get() waits for each client, so all the starts are finished before the stops below begin.
  for (auto& start : starts) EXPECT_EQ(start.get().result.err, "");

  std::string stops;
  for (int client = 0; client < kClients; ++client)
    for (int i = 0; i < kEach; ++i) stops += "stats stop -I i" + std::to_string(client) + "_" + std::to_string(i) + " ; ";
  Timed stopped = rsh(ws, "c1", stops);

  EXPECT_EQ(stopped.result.err, "");
  EXPECT_EQ(count_prefixed(stopped.result.out, "StatisticsID: "), static_cast<size_t>(kClients * kEach));
}

TEST(CtlsimStatsInstance, SecondStartKeepsTheFirst) {
  Workspace ws(test_name());
  // The pattern includes "system", so only the second, refused start is slow. It puts 100
  // simulated seconds between the first two starts and the stops, giving both instances something
  // to count.
  ws.controller("c1").slow("stats start -I twice system", 100);

  Timed run = rsh(ws, "c1",
                  " stats start -I twice nvram ; stats start -I ref nvram ; stats start -I twice system ; "
                  "stats stop -I twice ; stats stop -I ref ",
                  0.005);

  EXPECT_NE(run.result.err.find("twice"), std::string::npos) << run.result.err;
  size_t split = run.result.out.find("StatisticsID: ref");
  ASSERT_NE(split, std::string::npos) << run.result.out;
  std::string twice = run.result.out.substr(0, split), ref = run.result.out.substr(split);
  // Had the second start replaced the first, the dump would show system here.
  EXPECT_EQ(objects_of(twice), std::set<std::string>{"nvram"});
  // Started with ref, so it counted as long as ref did.
  double twice_count = number(value_after(twice, "nvram:nvram:nvram_flushes:"));
  double ref_count = number(value_after(ref, "nvram:nvram:nvram_flushes:"));
  ASSERT_GT(ref_count, 0) << ref;
  // Equal running time gives a ratio near 1. An instance restarted by the refused command would
  // have counted almost nothing and fall far below 0.8.
  EXPECT_NEAR(twice_count / ref_count, 1.0, 0.2) << twice << ref;
}

// ------------------------------------------------------- profile and trace

// The number before " records" on the line that starts with prefix.
double records_of(const std::string& dump, const std::string& prefix) {
  return number(value_after(dump, prefix));
}

TEST(CtlsimProfile, DumpHoldsTheProfiledTimeInAGmonFile) {
  Workspace ws(test_name());
  // The first delay falls between "prof on" and "prof off" and must be counted; the second comes
  // after "prof off" and must not.
  e2e::Controller& c1 = ws.controller("c1").slow("prof off", 100).slow("prof dump", 100);

  // A profile of one domain is dumped to a file named after it; the next run, without a domain,
  // writes /gmon.out.
  Timed domain = rsh(ws, "c1", " prof reset ; prof on kahuna ; prof off ; prof dump ", 0.005);
  Timed flat = rsh(ws, "c1", " prof reset ; prof on  ; prof off ; prof dump ", 0.005);
  // The order matters: the file is listed and read before it is removed, and the reset comes
  // before the last dump so that this dump has no profile left. The file dates from the first run,
  // so it also has to survive the reset in the second.
  Timed listed = rsh(ws, "c1", " ls / ; rdfile /gmon.kahuna.out ; rm /gmon.kahuna.out ; prof reset ; prof dump ");

  EXPECT_EQ(domain.result.err, "");
  EXPECT_NE(domain.result.out.find("/gmon.kahuna.out"), std::string::npos) << domain.result.out;
  EXPECT_NE(flat.result.out.find("/gmon.out"), std::string::npos) << flat.result.out;
  EXPECT_TRUE(c1.tree_file_exists("/gmon.out"));
  EXPECT_FALSE(c1.tree_file_exists("/gmon.kahuna.out")) << "rm left it";
  // Profiled from "on" to "off": the 100 s before the dump do not count.
  double seconds = number(value_after(listed.result.out, "seconds: "));
  EXPECT_GE(seconds, 100.0) << listed.result.out;
  // Counting the delay before the dump as well would give 200 seconds or more.
  EXPECT_LT(seconds, 180.0) << listed.result.out;
  EXPECT_NE(listed.result.out.find("domain: kahuna"), std::string::npos);
  // The listing of ls is looked for on standard error, whereas the text from rdfile is on standard
  // output.
  EXPECT_NE(listed.result.err.find("gmon.kahuna.out  file "), std::string::npos) << listed.result.err;
  EXPECT_NE(listed.result.err.find("prof:"), std::string::npos) << "a reset profile still dumped";
}

TEST(CtlsimTrace, DumpCountsEachModuleWhileEnabled) {
  Workspace ws(test_name());
  // SK and ZARN are enabled together, and the delay before SK is disabled keeps both on for 100
  // seconds. The delay before the dump starts after both are off and must add no records.
  e2e::Controller& c1 = ws.controller("c1").slow("trace disable SK", 100).slow("trace dump*", 100);

  Timed run = rsh(ws, "c1",
                  " trace start -b 40m ; trace start -b 40m ; trace enable SK 7 ZARN 4 ; trace disable SK ; "
                  "trace disable ZARN ; trace disable ZARN ; trace dump /etc/log/sktrace_orvex ; trace stop ; "
                  "rdfile /etc/log/sktrace_orvex ; trace dump /etc/log/again ",
                  0.005);

  EXPECT_TRUE(c1.tree_file_exists("/etc/log/sktrace_orvex"));
  EXPECT_FALSE(c1.tree_file_exists("/etc/log/again")) << "dumped after the stop";
  // Enabled for 100 simulated seconds each, at levels 7 and 4.
  double sk = records_of(run.result.out, "module SK level 7: ");
  double zarn = records_of(run.result.out, "module ZARN level 4: ");
  // Records are level times seconds: 7 * 100 = 700 for SK and 4 * 100 = 400 for ZARN. Counting on
  // through the delay of the dump would give 1400 and 800, both above the upper limits.
  EXPECT_GE(sk, 700.0) << run.result.out;
  EXPECT_LT(sk, 1100.0) << run.result.out;
  EXPECT_GE(zarn, 400.0) << run.result.out;
  EXPECT_LT(zarn, 650.0) << run.result.out;
  // The second start, the second disable of ZARN and the dump after the stop.
  std::vector<std::string> errors = e2e::lines(run.result.err);
  // Must be an ASSERT, because the lines below index into the list. The errors stand in the order
  // of the commands.
  ASSERT_EQ(errors.size(), 3u) << run.result.err;
  EXPECT_NE(errors[0].find("already"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("ZARN"), std::string::npos) << errors[1];
}

TEST(CtlsimTrace, DiskMappingAnswersNameTheSameDisks) {
  Workspace ws(test_name());
  ws.controller("c1");

  Timed raid = rsh(ws, "c1", " sysconfig -r ");
  Timed list = rsh(ws, "c1", " disk_list ");

  std::set<std::string> in_raid, in_list;
  for (const std::string& line : e2e::lines(raid.result.out)) {
    std::vector<std::string> fields = words(line);
    // Only rows that begin with a disk's role in its RAID group are taken, and the second word is
    // the disk name; headings and other lines fall through.
    if (fields.size() > 2 && (fields[0] == "data" || fields[0] == "parity" || fields[0] == "dparity"))
      in_raid.insert(fields[1]);
  }
  for (const std::string& line : e2e::lines(list.result.out)) {
    std::vector<std::string> fields = words(line);
    // Here the disk name comes first, and the channel in the second word marks the line as a disk.
    if (fields.size() > 1 && fields[1] == "FC:A") in_list.insert(fields[0]);
  }
  // Two empty sets would be equal too, so a minimum is needed for the comparison below to mean
  // anything.
  EXPECT_GE(in_raid.size(), 3u) << raid.result.out;
  EXPECT_EQ(in_raid, in_list) << raid.result.out << list.result.out;
}

}  // namespace
