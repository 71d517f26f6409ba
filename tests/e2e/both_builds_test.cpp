// One demo configuration through both builds: the native report is the
// Windows build's, line for line, once what differs by nature is masked.
// The native build leaves the host out as -F does, so the Windows build
// runs with -F and the two settings lines that name it are masked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"
#include "orvex_options.h"

namespace {

#ifdef ORVEX_NATIVE_PROGRAM_BUILT

namespace fs = std::filesystem;

struct Mask {
  const char* what;
  std::regex pattern;
  const char* replacement;
};

// In the order applied, each to every line of both reports.
const std::vector<Mask>& masks() {
  static const std::vector<Mask> table = {
      {"the program's and clients' names", std::regex(R"(\b(orvex|rsh|plink)\.exe\b)"), "$1"},
      {"cmd's wrapping of a foreground line", std::regex(R"re(: cmd /C "(.*)" $)re"), ": $1 "},
      {"temp paths", std::regex(R"(([A-Z]:\\|/)[^ "']*?[\\/]orvex(-[0-9]+[\\/]orvex)?[\\/][0-9]+)"), "TEMP"},
      {"a temp path's quotes", std::regex(R"re(["'](TEMP[^"' ]*)["'])re"), "$1"},
      {"the command that types a file", std::regex(R"(\b(type|cat) TEMP)"), "TYPE TEMP"},
      {"the client argument's quotes", std::regex(R"re( -n (["'])(.*?)\1)re"), " -n <$2>"},
      {"path separators", std::regex(R"(\\)"), "/"},
      {"the settings that name -F", std::regex(R"(^(COMMAND_LINE|FILER_ONLY),.*)"), "$1, (masked)"},
      {"the host's system", std::regex(R"(^SOURCE_HOST_OS,.*)"), "SOURCE_HOST_OS, (masked)"},
      // With their signs: the Windows simulator's 32-bit counters wrap.
      {"figures, times, dates and durations", std::regex("-?[0-9]+"), "N"},
      {"columns as wide as their figures", std::regex(" +"), " "},
      {"day and month names",
       std::regex(R"(\b(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)\b)"),
       "DAY MONTH"},
  };
  return table;
}

// Masked lines, a run of equal ones as one: an open-ended sampler gives as
// many rows as its period lasted.
std::vector<std::string> masked(const std::string& report) {
  std::vector<std::string> lines;
  for (std::string line : e2e::lines(report)) {
    for (const Mask& mask : masks()) line = std::regex_replace(line, mask.pattern, mask.replacement);
    if (lines.empty() || lines.back() != line) lines.push_back(line);
  }
  return lines;
}

// Where the reports part, for a readable failure; empty when they do not.
std::string first_difference(const std::vector<std::string>& windows, const std::vector<std::string>& native) {
  for (std::size_t i = 0; i < windows.size() || i < native.size(); ++i) {
    const std::string w = i < windows.size() ? windows[i] : "(end)";
    const std::string n = i < native.size() ? native[i] : "(end)";
    if (w != n) return "line " + std::to_string(i + 1) + ":\n  windows: " + w + "\n  native:  " + n;
  }
  return "";
}

e2e::RunOptions demo_options(e2e::Workspace& ws, std::vector<std::string> args) {
  fs::copy(e2e::source_dir() + "/demo/controllers/filer1", ws.controllers_path() + "/filer1",
           fs::copy_options::recursive);
  ws.write_file("tmp/keep", "");
  e2e::RunOptions o = e2e::orvex_options(std::move(args), ws.host_path("tmp"));
  o.timeout_seconds = 400;
  return o;
}

TEST(BothBuilds, ADemoRunGivesTheWindowsReportNatively) {
  E2E_WINE_ONLY("it runs both builds, the Windows one under Wine");
  e2e::Workspace windows_ws("BothBuilds_Windows");
  e2e::RunningProgram windows =
      e2e::start(windows_ws, demo_options(windows_ws, {"-f", "filer1", "-t", "1", "-F"}));
  e2e::RunResult n;
  {
    // Side by side: each waits out its minute of sampling in real time.
    e2e::OtherTier native(e2e::tier_named("native"));
    e2e::Workspace native_ws("BothBuilds_Native");
    n = e2e::run(native_ws, demo_options(native_ws, {"-f", "filer1", "-t", "1"}));
    EXPECT_THAT(e2e::processes_left(native_ws), ::testing::IsEmpty());
  }
  e2e::RunResult w = windows.wait(400);
  ASSERT_FALSE(w.timed_out);
  ASSERT_FALSE(n.timed_out);
  ASSERT_EQ(w.exit_code, 0) << w.err;
  ASSERT_EQ(n.exit_code, 0) << n.err;
  EXPECT_THAT(e2e::processes_left(windows_ws), ::testing::IsEmpty());

  const std::vector<std::string> windows_lines = masked(w.out);
  const std::vector<std::string> native_lines = masked(n.out);
  ASSERT_GT(windows_lines.size(), 1000u);  // a whole report, not an early end
  EXPECT_TRUE(windows_lines == native_lines) << first_difference(windows_lines, native_lines);

  // The native report's own line ends, for the record.
  long lf = 0, crlf = 0;
  for (std::size_t i = 0; i < n.out_bytes.size(); ++i) {
    if (n.out_bytes[i] != '\n') continue;
    if (i > 0 && n.out_bytes[i - 1] == '\r') ++crlf;
    else ++lf;
  }
  RecordProperty("native_lf_lines", static_cast<int>(lf));
  RecordProperty("native_crlf_lines", static_cast<int>(crlf));
  std::printf("native report: %ld lines end in LF, %ld in CR LF\n", lf, crlf);
}

#else

TEST(BothBuilds, ADemoRunGivesTheWindowsReportNatively) {
  GTEST_SKIP() << "this tree builds no native orvex and simulator";
}

#endif

}  // namespace
