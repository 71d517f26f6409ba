// The Windows host as a target under Wine (a build that leaves the host out
// skips all but the -F case): its commands in both phases, its
// exports and the two monitors' files typed into the report, by mode. Wine
// has only one of the system monitor's counters and no disk expansion, so
// the add failures and the expansion failure show as on such a host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// The command banners of the report, label and command.
std::vector<std::string> banners(const std::string& out) {
  std::vector<std::string> seen;
  for (const std::string& line : e2e::lines(out)) {
    if (line.rfind("=-=-=-=-=-= ", 0) == 0 && line.find(" =-=-=-=-=-= ", 12) != std::string::npos &&
        line.find("BEGIN") == std::string::npos && line.find("END") == std::string::npos) {
      seen.push_back(line.substr(12));
    }
  }
  return seen;
}

std::vector<std::string> labelled(const std::string& label, const std::vector<std::string>& commands) {
  std::vector<std::string> lines;
  for (const std::string& c : commands) lines.push_back(label + " =-=-=-=-=-= " + c);
  return lines;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

const std::vector<std::string> kConfig = {"ipconfig /all", "arp -a", "netstat -rn", "driverquery", "ver"};
const std::vector<std::string> kPerf = {"nbtstat -n", "netstat -es", "nbtstat -r"};
const std::vector<std::string> kExports = {"type ...\\WINHOST\\TCP_Params.reg",
                                           "type ...\\WINHOST\\msinfo_1.out",
                                           "type ...\\WINHOST\\msinfo_2.out"};
const std::vector<std::string> kMonitorFiles = {"type ...\\WINHOST\\system_perfmon.out",
                                                "type ...\\WINHOST\\ldisk_perfmon.out"};

// The typed text of one file: what follows its banner up to its timing line.
std::vector<std::string> typed(const std::string& out, const std::string& file) {
  std::vector<std::string> all = e2e::lines(out);
  std::vector<std::string> body;
  bool in = false;
  for (const std::string& line : all) {
    if (in && line.rfind("EXE-TIME of: type ", 0) == 0) break;  // after one empty line
    if (in) body.push_back(line);
    if (line.rfind("=-=-=-=-=-= ", 0) == 0 && line.size() > file.size() &&
        line.compare(line.size() - file.size(), file.size(), file) == 0) {
      in = true;
    }
  }
  if (!body.empty() && body.back().empty()) body.pop_back();
  return body;
}

TEST(Host, WholeRunWithBothMonitorsAtOneMinute) {
  E2E_WINDOWS_HOST_ONLY();
  e2e::Workspace ws("Host_WholeRun");
  e2e::RunResult r = e2e::run(ws, e2e::orvex_options({"-t", "1"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;

  std::vector<std::string> expected = {"PERF WINHOST PRESTATS =-=-=-=-=-= date"};
  append(expected, labelled("CONFIG WINHOST PRESTATS", kConfig));
  append(expected, labelled("PERF WINHOST PRESTATS", kPerf));
  append(expected, labelled("PERF WINHOST POSTSTATS", kPerf));
  append(expected, labelled("PERF WINHOST POSTSTATS", kExports));
  append(expected, labelled("PERF WINHOST POSTSTATS", kMonitorFiles));
  expected.push_back("PERF WINHOST POSTSTATS =-=-=-=-=-= date");
  expected.push_back("CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG");
  EXPECT_THAT(banners(r.out), ElementsAreArray(expected));

  // The system monitor: Wine adds only the processor time; the other ten
  // columns are reported and read 0.
  for (const char* path : {"\\Processor(_Total)\\% User Time", "\\System\\File Control Bytes/sec"}) {
    EXPECT_THAT(r.out, HasSubstr(std::string("\r\n\r\n\"") + path + "\" is not a valid counter path\r\n"));
  }
  EXPECT_THAT(r.out, Not(HasSubstr("\"\\Processor(_Total)\\% Processor Time\" is not a valid")));
  std::vector<std::string> system = typed(r.out, "system_perfmon.out");
  ASSERT_EQ(system.size(), 2u + 11 + 1 + 58) << r.out;
  EXPECT_EQ(system.front().rfind("Begin: ", 0), 0u);
  EXPECT_EQ(system.back().rfind("Begin: ", 0), 0u);
  EXPECT_EQ(system[1], "   %usr \t== \\Processor(_Total)\\% User Time ");
  EXPECT_EQ(system[11], "FC kb/s \t== \\System\\File Control Bytes/sec ");
  EXPECT_EQ(system[12].rfind("\t   %usr\t   %sys\t   %cpu\t intr/s\tcsw/s  \tFRops/s", 0), 0u);
  for (int i = 0; i < 58; ++i) {
    const std::string& row = system[13 + i];
    EXPECT_EQ(row.rfind(std::to_string(i) + " s\t      0\t      0\t", 0), 0u) << row;
  }

  // The disk monitor: Wine cannot expand the wildcard.
  EXPECT_THAT(r.err, HasSubstr("Perfmon: Unable to expand the logical disk counters: 0xc0000bd3\r\n"));
  std::vector<std::string> ldisk = typed(r.out, "ldisk_perfmon.out");
  ASSERT_EQ(ldisk.size(), 2u);
  EXPECT_EQ(ldisk[0].rfind("Begin: ", 0), 0u);
  EXPECT_EQ(ldisk[1].rfind("Begin: ", 0), 0u);

  // What Wine lacks lands in the error log; the registry export is written.
  std::string log = r.out.substr(r.out.find("CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG"));
  EXPECT_THAT(log, HasSubstr("nbtstat -n 2>>"));
  EXPECT_THAT(log, HasSubstr("/report \""));
  EXPECT_FALSE(typed(r.out, "TCP_Params.reg").empty());
}

TEST(Host, PerfOnlyRunsNoConfigurationAndNoExport) {
  E2E_WINDOWS_HOST_ONLY();
  e2e::Workspace ws("Host_PerfOnly");
  e2e::RunResult r = e2e::run(ws, e2e::orvex_options({"-p", "-t", "0", "-I"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> expected = {"PERF WINHOST PRESTATS =-=-=-=-=-= date"};
  append(expected, labelled("PERF WINHOST PRESTATS", kPerf));
  append(expected, labelled("PERF WINHOST POSTSTATS", kPerf));
  expected.push_back("PERF WINHOST POSTSTATS =-=-=-=-=-= date");
  expected.push_back("CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG");
  EXPECT_THAT(banners(r.out), ElementsAreArray(expected));
  EXPECT_THAT(r.out, Not(HasSubstr("regedit")));
}

// -c: configuration and exports only, typed under the CONFIG label; a tool
// path with blanks reaches the interpreter as one quoted word.
TEST(Host, ConfigOnlyExportsUnderTheConfigLabel) {
  E2E_WINDOWS_HOST_ONLY();
  e2e::Workspace ws("Host_ConfigOnly");
  const std::string tool = "C:\\Program Files\\My Tools\\msinfo32.exe";
  e2e::RunResult r = e2e::run(ws, e2e::orvex_options({"-c", "-m", tool}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> expected = labelled("CONFIG WINHOST PRESTATS", kConfig);
  append(expected, labelled("CONFIG WINHOST POSTSTATS", kExports));
  expected.push_back("CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG");
  EXPECT_THAT(banners(r.out), ElementsAreArray(expected));
  EXPECT_THAT(r.out, HasSubstr("cmd /C \"start \"msinfo\" /wait \"" + tool + "\" /report \""));
  EXPECT_THAT(r.err, Not(HasSubstr("Perfmon")));
}

TEST(Host, NotATargetWithMinusFAndOnlyEchoedWithMinusX) {
  e2e::Workspace ws("Host_NotTargetOrPretend");
  ws.controller("c1");
  e2e::RunResult f = e2e::run(ws, e2e::orvex_options({"-f", "c1", "-F", "-c"}));
  ASSERT_EQ(f.exit_code, 0) << f.err;
  EXPECT_THAT(f.out, Not(HasSubstr("WINHOST PRESTATS")));
  EXPECT_THAT(f.out, Not(HasSubstr("ipconfig")));
  EXPECT_THAT(f.out, Not(HasSubstr("perfmon")));

  if (!e2e::tier().windows_host) return;  // the host's commands: none to echo
  e2e::RunResult x = e2e::run(ws, e2e::orvex_options({"-x", "-t", "0", "-I"}));
  ASSERT_EQ(x.exit_code, 0) << x.err;
  EXPECT_THAT(x.out, HasSubstr("Host: ipconfig /all\r\nHost: arp -a\r\n"));
  EXPECT_THAT(x.out, HasSubstr("Host: nbtstat -n\r\nHost: netstat -es\r\nHost: nbtstat -r\r\n"));
  EXPECT_THAT(x.out, Not(HasSubstr("regedit")));
  EXPECT_THAT(x.out, Not(HasSubstr("perfmon")));
  EXPECT_THAT(x.out, Not(HasSubstr("EXE-TIME of: ipconfig")));
}

}  // namespace
