// orvex: the command line, the report skeleton, iterations and
// the working files, without controllers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A fixed host name and OS word so that the summary is the same on every machine.
e2e::RunOptions options(std::vector<std::string> args, const std::string& tmp = "") {
  e2e::RunOptions o = e2e::orvex_options(std::move(args), tmp);
  // This value comes back in the SOURCE_HOST_OS line, which the report skeleton test compares
  // exactly.
  o.windows_env["os"] = "Windows_NT";
  return o;
}

// One command line and what it must lead to. The name is also used for the workspace and as the
// test's name, so it has to be unique and made of letters and digits only.
struct ExitCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  // Empty means that standard output must stay empty, not that anything will do.
  std::string out_start;  // expected start of standard output
  std::string err;        // expected standard error, whole
};
// GoogleTest finds this overload by the argument's type. Without it a failure would show the
// struct as raw bytes instead of the case's name.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class SpineExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(SpineExitTest, MessagesAndExitCodes) {
  const ExitCase& c = GetParam();
  e2e::Workspace ws(std::string("SpineExit_") + c.name);
  e2e::RunResult r = e2e::run(ws, options(c.args));
  // These checks do not stop the test, so one run shows a wrong exit code and wrong texts
  // together.
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_THAT(r.out, StartsWith(c.out_start));
  // Every string starts with the empty string, so the check above proves nothing for these cases
  // and an exact comparison is needed.
  if (c.out_start.empty()) {
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(r.err, c.err);
}

// Only the start of the help text is fixed here, so its later lines can change without touching
// the cases.
const std::string kUsageStart = e2e::tier_names("Orvex: Version 7.33_p1 3-2009\r\n   - orvex.exe is a tool");

// The usage text goes to standard output whether it was asked for (exit 0) or follows a bad
// command line (exit 1). In HelpInAValue the value helpdesk1 merely contains the word help, and
// that is enough. Version and QuietVersion differ only in order: -q silences the version line only
// when it comes before -v.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpineExitTest,
    ::testing::Values(
        ExitCase{"NoArguments", {}, 1, kUsageStart, ""},
        ExitCase{"HelpInAValue", {"-f", "helpdesk1"}, 0, kUsageStart, ""},
        ExitCase{"CombinedFlags", {"-dq"}, 1, "",
                 "ERROR: Invalid command line syntax for option: -dq\r\n"
                 "Please separate command-line options and values with a space; e.g., -f filer1\r\n"},
        ExitCase{"MissingValue", {"-f", "-t", "1"}, 1, "",
                 "ERROR: Command line option '-f' requires an additional argument.\r\n"
                 "Please review help menu for correct syntax for -f option.\r\n"},
        ExitCase{"IllegalOption", {"-y"}, 1, "",
                 e2e::tier_names("orvex.exe: illegal option -- y\r\n"
                                 "Orvex: Please review the help menu using: 'orvex.exe help'\r\n")},
        ExitCase{"Version", {"-v", "-q"}, 0, "", "Orvex v7.33_p1 (3-2009)\r\n"},
        ExitCase{"QuietVersion", {"-q", "-v"}, 0, "", ""},
        ExitCase{"OnlyZ", {"-z"}, 1, kUsageStart, ""},
        ExitCase{"Conflict", {"-f", "c1", "-c", "-p"}, 1, kUsageStart,
                 "ERROR: The -c and -p options are mutually exclusive.\r\nPlease review the help menu\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Spine, NoIterationReportSkeletonAndTempDirectoryRemoved) {
  e2e::Workspace ws("Spine_NoIteration");
  ws.write_file("tmp/keep", "");
  e2e::RunResult r = e2e::run(ws, options({"-F", "-i", "0", "-q"}, ws.host_path("tmp")));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines = e2e::lines(r.out);
  // The second column tells given options from defaults: -F, -i 0 and -q give the three lines
  // marked set, all others stay at default. Every blank counts, including the one that ends the
  // COMMAND_LINE entry.
  std::vector<std::string> expected = {
      "*------------- Orvex v7.33_p1 -------------*",
      "APP_NAME,            default,    \"\"",
      "CONFIG_ONLY,         default,    \"FALSE\"",
      "DEBUG,               default,    \"FALSE\"",
      "FILER_TARGETS,       default,    \"\"",
      "FILER_ONLY,          set,        \"TRUE\"",
      "ITERATIONS,          set,        \"0\"",
      "ITER_INTERVAL,       default,    \"0\"",
      "FORCE_ITERATIONS,    default,    \"FALSE\"",
      "FILER_LOGIN,         default,    \"root\"",
      "FORCED_OS,           default,    \"\"",
      "DO_TANVEL,           default,    \"TRUE\"",
      "APP_PARAM,           default,    \"\"",
      "PERF_ONLY,           default,    \"FALSE\"",
      "QUIET,               set,        \"TRUE\"",
      "TIME,                default,    \"2\"",
      "PRETEND,             default,    \"FALSE\"",
      "LOGS,                default,    \"FALSE\"",
      "PROFILES,            default,    \"FALSE\"",
      "EXCLUDE,             default,    \"FALSE\"",
      "STUTTER STATIT,      default,    \"TRUE\"",
      "FULL_STUTTER STATIT, default,    \"FALSE\"",
      "SSH,                 default,    \"FALSE\"",
      "SKTRACE,             default,    \"FALSE\"",
      "CMD_TIMEOUT,         default,    \"70\"",
      "",
      "SOURCE_HOST_NAME,    WINHOST",
      "SOURCE_HOST_OS,      Windows_NT",
      "COMMAND_LINE,       -F -i 0 -q ",
      "",
      "SAMPLES,            12",
      "SAMPLE_INTERVAL,    10",
      "",
      "=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG",
  };
  // The loop and the checks after it index into lines, so a short report has to stop the test
  // here. With 34 expected lines the report needs at least 37.
  ASSERT_GE(lines.size(), expected.size() + 3);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  // The error log holds the long-command report and nothing else.
  EXPECT_THAT(lines[expected.size()], HasSubstr(" GMT 20"));
  // The line begins with a time stamp that differs from run to run, so only its fixed parts are
  // looked for.
  EXPECT_THAT(lines[expected.size()],
              HasSubstr(" : === Report of Commands that took longer than 60 seconds to execute === "));
  // The last line of the log is the copy command itself.
  EXPECT_THAT(r.out, HasSubstr(" : === End Command Report === \r\n"));
  // The end of the error log and the start of the statistics are matched as one string, so nothing
  // may come between them. The running time itself is left open.
  EXPECT_THAT(r.out, HasSubstr(e2e::separators("\\error.log") + e2e::tier().foreground_end +
                               " \r\n"
                               "=-=-= Orvex Execution Statistics -=-=-=-=\r\n"
                               "  Total Running Time: "));
  EXPECT_EQ(r.err, "");
  // The folder under the given temp path must be empty again, so whatever the run put there has
  // been removed.
  EXPECT_EQ(e2e::entries_of(e2e::temp_root_under(ws.path() + "/tmp")), std::vector<std::string>{});
}

TEST(Spine, PretendIterationsWithBannersAndPauses) {
  e2e::Workspace ws("Spine_PretendIterations");
  e2e::RunResult r = e2e::run(ws, options({"-x", "-i", "3,0", "-t", "1"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> significant;
  for (const std::string& line : e2e::lines(r.out)) {
    // Only banners, sleeps and epoch lines take part in the comparison. Other output, such as the
    // commands that pretend mode echoes, can change without failing this test.
    if (line.rfind("=-=-=", 0) == 0 || line.rfind("Sleep:", 0) == 0 ||
        line.rfind("ORVEX_EPOCH:", 0) == 0) {
      // Stamps change from run to run; keep what identifies the line.
      std::string kept = line.substr(0, line.find(" GMT ") == std::string::npos
                                            ? line.size()
                                            : line.rfind("=-=-=-=-=-=") + 11);
      // The number differs in each run, but the line is kept so that its place in the sequence is
      // still checked.
      if (kept.rfind("ORVEX_EPOCH:", 0) == 0) kept = "ORVEX_EPOCH:";
      significant.push_back(kept);
    }
  }
  // A build that leaves the host out keeps only its date stamps, as -F does.
  std::vector<std::string> one_iteration_body = {"=-=-=-=-=-= PERF WINHOST PRESTATS =-=-=-=-=-= date"};
  if (e2e::tier().windows_host) {
    one_iteration_body.insert(one_iteration_body.end(), {"=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= WINHOST",
                                                         "=-=-=-=-=-= END PRESTATS =-=-=-=-=-= WINHOST"});
  }
  // This is the -t 1 of the command line, between prestats and poststats; the blank at the end is
  // part of the line.
  one_iteration_body.push_back("Sleep: 1 ");
  if (e2e::tier().windows_host) {
    one_iteration_body.insert(one_iteration_body.end(), {"=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= WINHOST",
                                                         "=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= WINHOST"});
  }
  one_iteration_body.push_back("=-=-=-=-=-= PERF WINHOST POSTSTATS =-=-=-=-=-= date");
  std::vector<std::string> expected;
  // An iteration is its body between a BEGIN and an END banner, each followed by an epoch line.
  // With the host included the body has 7 lines, which makes 11 an iteration and 35 in all with
  // the two closing lines; without it the body has 3, which makes 7 and 23.
  for (int i = 1; i <= 3; ++i) {
    expected.push_back("=-=-=-=-=-= BEGIN Iteration " + std::to_string(i) + " =-=-=-=-=-=");
    expected.push_back("ORVEX_EPOCH:");
    expected.insert(expected.end(), one_iteration_body.begin(), one_iteration_body.end());
    expected.push_back("=-=-=-=-=-= END Iteration " + std::to_string(i) + " =-=-=-=-=-=");
    expected.push_back("ORVEX_EPOCH:");
  }
  expected.push_back("=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG");
  expected.push_back("=-=-= Orvex Execution Statistics -=-=-=-=");
  // Comparing the whole list also catches a banner that is doubled, missing or out of place.
  EXPECT_EQ(significant, expected);

  std::vector<std::string> err = e2e::lines(r.err);
  int pauses = 0;
  std::vector<std::string> perf_only_lines;
  for (const std::string& line : err) {
    if (line == "Sleeping 10 seconds") ++pauses;
    if (line.rfind("PERF_ONLY: ", 0) == 0) perf_only_lines.push_back(line);
  }
  // Three iterations have two gaps, and there is no pause after the last. The pause is 10 seconds
  // although the command line gives 0 after the comma.
  EXPECT_EQ(pauses, 2);
  // With fewer than ten iterations every iteration collects configuration.
  EXPECT_EQ(perf_only_lines, std::vector<std::string>(3, "PERF_ONLY: 0  CONF_ONLY: 0"));
  EXPECT_THAT(r.err, HasSubstr("Begin Iteration 1\r\n"));
  // Done has to follow the last iteration directly, with no pause line between them.
  EXPECT_THAT(r.err, HasSubstr("End Iteration 3\r\nDone\r\n"));
}

// -t 0 -i 2: the pause after the first iteration outlasts the expected
// running time of 0 seconds, so the second is left out, and that is said.
TEST(Spine, EarlyStopIsSaidOnStandardErrorAndInTheLog) {
  e2e::Workspace ws("Spine_EarlyStop");
  e2e::RunResult r = e2e::run(ws, options({"-x", "-i", "2", "-t", "0"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The same wording is expected in both places, so it is written once and only the text around it
  // differs.
  const std::string warning =
      "WARNING: Stopping after iteration 1 of 2: the run has outlasted its expected running "
      "time of 0 seconds. Use -I to run them all.";
  // One unbroken string fixes the order: the iteration ends, the pause is announced, then comes
  // the warning, then Done.
  EXPECT_THAT(r.err, HasSubstr("End Iteration 1\r\nSleeping 10 seconds\r\n" + warning +
                               "\r\nDone\r\n"));
  std::size_t log = r.out.find("=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG");
  // Without this stop, substr would throw when the banner is not found.
  ASSERT_NE(log, std::string::npos);
  // Searching only from the error log banner onwards proves that the warning is in the log and not
  // just somewhere in the report.
  EXPECT_THAT(r.out.substr(log), HasSubstr(" : " + warning));
  EXPECT_THAT(r.out, Not(HasSubstr("BEGIN Iteration 2")));
  EXPECT_THAT(e2e::processes_left(ws), ::testing::IsEmpty());
}

// A blank splits an unquoted argument and an ampersand separates commands in cmd, so this folder
// name works only if the path is quoted wherever a command line uses it.
TEST(Spine, TempDirectoryWithBlankAndAmpersand) {
  e2e::Workspace ws("Spine_AwkwardTemp");
  ws.write_file("Jane Doe & Co/keep", "");
  std::string tmp = ws.host_path("Jane Doe & Co");
  e2e::RunResult r = e2e::run(ws, options({"-F", "-i", "0", "-d"}, tmp));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The error log was written and copied into the report, then removed.
  EXPECT_THAT(r.out, HasSubstr(" : === Report of Commands that took longer than 60 seconds"));
  // The path is printed because of -d. The expected text ends at the separator after the temp
  // root, so the rest of the path is left open.
  EXPECT_THAT(r.err, HasSubstr("DEBUG: Setting temp dir to: \"" +
                               e2e::host_path(e2e::temp_root_under(ws.path() + "/Jane Doe & Co")) +
                               e2e::tier().separator));
  EXPECT_EQ(e2e::entries_of(e2e::temp_root_under(ws.path() + "/Jane Doe & Co")), std::vector<std::string>{});
}

// A plain file stands where the temp directory should be, so no folder can be made below it, even
// by a user whom permission bits would not stop.
TEST(Spine, UnwritableTempDirectoryIsFatal) {
  e2e::Workspace ws("Spine_UnwritableTemp");
  ws.write_file("blocker", "a file where the folder should be");
  e2e::RunResult r = e2e::run(ws, options({"-F", "-i", "0"}, ws.host_path("blocker")));
  EXPECT_EQ(r.exit_code, 1);
  // The failure comes before the first line of the report is written.
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("FATAL: Cannot access temp directory \"" +
                               e2e::host_path(e2e::temp_root_under(ws.path() + "/blocker")) +
                               e2e::tier().separator));
  // This end of the message is checked on its own because the part of the path before it is not
  // fixed.
  EXPECT_THAT(r.err, HasSubstr("\" from host: WINHOST"));
}

}  // namespace

// The closing summary's figures are the report's own.
TEST(Spine, ClosingSummaryMatchesTheReport) {
  e2e::Workspace ws("Spine_Summary");
  ws.controller("sum1");
  // Excluding two commands with -E gives the summary a figure above zero to report.
  e2e::RunResult r = e2e::run(ws, options({"-f", "sum1", "-c", "-F", "-E", "sysconfig,df"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::smatch m;
  // The groups are the seconds, the excluded commands and the report's size. The seconds vary, so
  // only the other two are compared.
  const std::regex summary(
      "Summary: configuration only, in (\\d+) seconds?\r\n"
      "  Controllers collected: 1\r\n"
      "  Commands: 0 not started, 0 timed out, (\\d+) excluded\r\n"
      "  Report: (\\d+) bytes\r\n$");
  // The match refers to the characters of r.err, so r.err must stay unchanged while m is in use.
  ASSERT_TRUE(std::regex_search(r.err, m, summary)) << r.err;
  int excluded = 0;
  // Each line that starts with the word adds one, since a true comparison counts as 1.
  for (const std::string& line : e2e::lines(r.out)) excluded += line.rfind("Excluded: ", 0) == 0;
  // Without this check a summary of 0 would agree with a report that shows no exclusion at all.
  EXPECT_GT(excluded, 0);
  EXPECT_EQ(std::stoi(m[2]), excluded);
  // The size is compared with out_bytes and not with r.out, the text that the line checks read.
  EXPECT_EQ(std::stoll(m[3]), static_cast<long long>(r.out_bytes.size()));
}
