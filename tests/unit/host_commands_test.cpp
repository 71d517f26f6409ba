// The host's commands in both phases by mode, its exports with their
// runners, and the start of its monitors before the exports.
#include "host/host_commands.h"

#include <algorithm>

#include "host/host_exports.h"
#include "support/background_support.h"

namespace orvex {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Expected in this order: the tests compare whole ordered lists, so a command added to the host's
// table or moved within it has to be added or moved here too.
const std::vector<std::string> kConfigPrestats = {"ipconfig /all", "arp -a", "netstat -rn",
                                                  "driverquery", "ver"};
// These commands are expected in both phases, where only the phase word in the section label tells
// the two runs apart.
const std::vector<std::string> kPerf = {"nbtstat -n", "netstat -es", "nbtstat -r"};

class HostCommandsTest : public test::CoreTest {
 protected:
  // The commands run, each as its banner shows it.
  std::vector<std::string> banners(const std::string& out) {
    std::vector<std::string> seen;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      // A match at position 0 is a prefix test, and the prefix is 12 characters long with its
      // blank. "=-=-=-=-=-= PERF HOST1 PRESTATS =-=-=-=-=-= nbtstat -n" therefore becomes "PERF
      // HOST1 PRESTATS =-=-=-=-=-= nbtstat -n", the form labelled() builds. Command output and
      // other lines are dropped.
      if (line.rfind("=-=-=-=-=-= ", 0) == 0) seen.push_back(line.substr(12));
    }
    return seen;
  }
  std::vector<std::string> labelled(const std::string& label, const std::vector<std::string>& commands) {
    std::vector<std::string> lines;
    for (const std::string& c : commands) lines.push_back(label + " =-=-=-=-=-= " + c);
    return lines;
  }
};

TEST_F(HostCommandsTest, EachPhaseRunsTheGroupsItsModeAllows) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> prestats, poststats;
    std::string label_left;
  };
  // With neither -p nor -c given, both groups run in the first phase, the configuration commands
  // ahead of the performance ones.
  std::vector<std::string> both = labelled("CONFIG HOST1 PRESTATS", kConfigPrestats);
  for (const std::string& l : labelled("PERF HOST1 PRESTATS", kPerf)) both.push_back(l);
  // The -c case expects no command after the run, yet the section label still moves on to
  // POSTSTATS: the label is set even when the phase has nothing to run.
  const Case cases[] = {
      {{"-t", "2"}, both, labelled("PERF HOST1 POSTSTATS", kPerf), "PERF HOST1 POSTSTATS"},
      {{"-p"}, labelled("PERF HOST1 PRESTATS", kPerf), labelled("PERF HOST1 POSTSTATS", kPerf),
       "PERF HOST1 POSTSTATS"},
      {{"-c"}, labelled("CONFIG HOST1 PRESTATS", kConfigPrestats), {}, "CONFIG HOST1 POSTSTATS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Start from default settings, so that the mode of one case does not carry over into the next.
    settings_to_set() = RunSettings{};
    const RunSettings& run = test::settings_after(c.args);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(
        run_host_prestats(test::run_sink(), run, "HOST1", kWindowsHostTables).has_value());
    std::string prestats = testing::internal::GetCapturedStdout();
    // Each phase gets a capture of its own so that its banners can be checked apart. GoogleTest
    // allows one capture of standard output at a time, so the first has to be fetched before this
    // one begins.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(
        run_host_poststats(test::run_sink(), run, "HOST1", kWindowsHostTables).has_value());
    std::string poststats = testing::internal::GetCapturedStdout();
    EXPECT_THAT(banners(prestats), ElementsAreArray(c.prestats));
    EXPECT_THAT(banners(poststats), ElementsAreArray(c.poststats));
    // Left for the host's files typed next in the same section.
    EXPECT_EQ(process_state().run_output.section_label(), c.label_left);
  }
  // Each command runs on the host with its errors into the log.
  EXPECT_THAT(fake().started.front(), HasSubstr("ipconfig /all 2>>"));
}

TEST_F(HostCommandsTest, PretendOnlyEchoesTheCommandsAndStartsNothing) {
  const RunSettings& run = test::settings_after({"-x"});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(run_host_prestats(test::run_sink(), run, "HOST1", kWindowsHostTables));
  EXPECT_FALSE(
      start_host_background(test::run_sink(), run, "HOST1", kWindowsHostTables).has_value());
  testing::internal::GetCapturedStdout();
  // The exact match also shows that the background start echoes nothing: the eight lines are the
  // five configuration and three performance commands of the first phase.
  EXPECT_THAT(fake().interpreted, ElementsAre("echo Host: ipconfig /all", "echo Host: arp -a",
                                              "echo Host: netstat -rn", "echo Host: driverquery",
                                              "echo Host: ver", "echo Host: nbtstat -n",
                                              "echo Host: netstat -es", "echo Host: nbtstat -r"));
  // The echoes go through the interpreter, so they do not show up here. No child process, no
  // thread and no listed temporary file may come from either call.
  EXPECT_THAT(fake().started, IsEmpty());
  EXPECT_THAT(fake().thread_events, IsEmpty());
  EXPECT_THAT(process_state().temp_files.all(), IsEmpty());
}

// The host's kind chooses the monitors' bodies with its tables: procfs
// readings on Linux, counter queries on Windows, the same files.
TEST_F(HostCommandsTest, TheHostsKindChoosesItsMonitors) {
  struct Case {
    HostKind kind;
    int queries;
    std::vector<std::string> first_reads;
  };
  const Case cases[] = {
      {HostKind::windows_host, 2, {}},
      {HostKind::linux_host, 0, {"/proc/stat", "/proc/self/mountinfo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    fake().kind = c.kind;
    // The fake and the process state outlive a case. Without these resets the Linux case would
    // still count the two queries opened for Windows and find four monitor files listed instead of
    // two.
    fake().counters = FakeCounters{};
    fake().system_files_read.clear();
    process_state().temp_files.clear();
    settings_to_set() = RunSettings{};
    // Mode -p leaves the exports out, so the two monitor files are all that the list of temporary
    // files may hold.
    const RunSettings& run = test::settings_after({"-p", "-t", "1"});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        start_host_background(test::run_sink(), run, "HOST1", host_tables(c.kind)).has_value());
    // The monitors' bodies really run in this test. They must have ended before the captures are
    // fetched and before the counters and the list of files read are looked at.
    fake().join_threads();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fake().counters.opened, c.queries);
    std::vector<std::string> firsts;
    for (const std::string& path : fake().system_files_read) {
      if (path == "/proc/stat" || path == "/proc/self/mountinfo") firsts.push_back(path);
    }
    // Neither order nor repeats matter, only which of the two files were read. Sorting comes first
    // because std::unique drops adjacent repeats only: stat, mountinfo, stat ends as mountinfo,
    // stat.
    std::sort(firsts.begin(), firsts.end());
    firsts.erase(std::unique(firsts.begin(), firsts.end()), firsts.end());
    std::vector<std::string> expected = c.first_reads;
    // The table lists /proc/stat first, but "/proc/self/mountinfo" sorts ahead of it, so the
    // expected list needs the same sorting.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(firsts, expected);
    EXPECT_THAT(process_state().temp_files.all(),
                ElementsAre(HasSubstr("system_perfmon.out"), HasSubstr("ldisk_perfmon.out")));
  }
}

// Adds to the host fixture a record of how far the exports had come whenever a monitor thread was
// started.
class HostBackgroundTest : public HostCommandsTest {
 protected:
  void SetUp() override {
    HostCommandsTest::SetUp();
    // The monitors' bodies are not what these tests are about.
    fake().thread_script = [this](std::size_t) {
      // The event log holds the shell and child process starts, so its size at this moment is the
      // number of exports already launched; 0 means that the monitor came first.
      events_at_thread_start_.push_back(fake().events.size());
      ThreadScript s;
      s.start = ThreadScript::Start::hang;
      return s;
    };
  }
  // The name is appended straight to temp_dir, which therefore has to end in its own separator.
  std::string host_file(const std::string& name) { return process_state().temp_dir + "HOST1\\" + name; }
  std::vector<std::size_t> events_at_thread_start_;
};

// The files are listed in table order, the monitors start before the exports
// run, the registry through the interpreter and the information tool as a
// child under the command time-out.
TEST_F(HostBackgroundTest, MonitorsStartBeforeTheExportsWhichKeepTheirListOrder) {
  const RunSettings& run = test::settings_after({"-C", "90"});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(
      start_host_background(test::run_sink(), run, "HOST1", kWindowsHostTables).has_value());
  testing::internal::GetCapturedStdout();
  // The list is not in starting order: the exports' files stand ahead of the monitors' files
  // although the monitors start first.
  EXPECT_THAT(process_state().temp_files.all(),
              ElementsAre(host_file("TCP_Params.reg"), host_file("msinfo_1.out"),
                          host_file("msinfo_2.out"), host_file("system_perfmon.out"),
                          host_file("ldisk_perfmon.out")));
  EXPECT_THAT(fake().thread_events, ElementsAre("start 0", "start 1"));
  // Both threads saw an empty event log, which proves the order that the separate lists of threads
  // and events cannot show.
  EXPECT_THAT(events_at_thread_start_, ElementsAre(0u, 0u));
  const std::string tool = "%CommonProgramFiles%\\Microsoft Shared\\MSInfo\\msinfo32.exe";
  // The start command takes its first quoted word as a window title, so "msinfo" has to precede
  // the quoted tool path. With /wait, cmd stays until the tool ends, and so a limit on waiting for
  // cmd covers the tool as well.
  EXPECT_THAT(fake().events,
              ElementsAre("shell: regedit /E \"" + host_file("TCP_Params.reg") +
                              "\" \"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\"",
                          "start: cmd /C \"start \"msinfo\" /wait \"" + tool + "\" /report \"" +
                              host_file("msinfo_1.out") + "\" /categories +SystemSummary-all\"",
                          "start: cmd /C \"start \"msinfo\" /wait \"" + tool + "\" /report \"" +
                              host_file("msinfo_2.out") + "\" /categories +ComponentsStorage-all\""));
  // The 90 seconds of -C arrive as milliseconds, once for each of the two information tool runs.
  // The registry export goes through the interpreter and adds no limit.
  EXPECT_THAT(fake().wait_limits, ElementsAre(90000UL, 90000UL));
}

TEST_F(HostBackgroundTest, ModesChooseExportsAndMonitors) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;
    std::size_t threads;
  };
  const Case cases[] = {
      {{"-p"}, {"system_perfmon.out", "ldisk_perfmon.out"}, 2},
      {{"-c"}, {"TCP_Params.reg", "msinfo_1.out", "msinfo_2.out"}, 0},
      // No sampling, no monitor: the exports still run.
      {{"-t", "0"}, {"TCP_Params.reg", "msinfo_1.out", "msinfo_2.out"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // These lists grow from call to call. Uncleared, the second case would find five files, the
    // two of the first and its own three.
    process_state().temp_files.clear();
    fake().thread_events.clear();
    fake().events.clear();
    settings_to_set() = RunSettings{};
    const RunSettings& run = test::settings_after(c.args);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(
      start_host_background(test::run_sink(), run, "HOST1", kWindowsHostTables).has_value());
    testing::internal::GetCapturedStdout();
    std::vector<std::string> files;
    for (const std::string& name : c.files) files.push_back(host_file(name));
    EXPECT_THAT(process_state().temp_files.all(), ElementsAreArray(files));
    EXPECT_EQ(fake().thread_events.size(), c.threads);
    // Two threads mark the -p case, in which no export may run. The other cases expect three
    // events: one registry export and two runs of the information tool.
    EXPECT_EQ(fake().events.size(), c.threads == 2 ? 0u : 3u);
  }
}

// A tool path with blanks stays one quoted word of the command line.
TEST_F(HostBackgroundTest, ToolPathWithBlanksIsQuoted) {
  RunSettings run = test::settings_after({"-m", "C:\\Program Files\\My Tools\\msinfo32.exe"});
  std::vector<HostExport> exports = host_exports(test::run_sink(), kHostExportTable, run, "HOST1");
  // A fatal check, because the lines below index into the list.
  ASSERT_EQ(exports.size(), 3u);
  EXPECT_EQ(exports[1].runner, ExportRunner::run_process);
  // The match reaches from /wait to the quote that opens the report path, so it covers both quotes
  // around the tool as well as the blanks inside its path.
  EXPECT_THAT(exports[1].command,
              HasSubstr("/wait \"C:\\Program Files\\My Tools\\msinfo32.exe\" /report \""));
  EXPECT_EQ(exports[0].runner, ExportRunner::shell);
}

}  // namespace
}  // namespace orvex
