#include "exec/command_forms.h"

#include "core/lane_output.h"
#include "discovery/probe.h"
#include "exec/command_lines.h"
#include "exec/long_commands.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using ::testing::HasSubstr;

struct ReplaceCase {
  const char* name;
  // buffer is both input and output of replace_all(), so expected is compared with it after the
  // call.
  std::string buffer, old_text, new_text, expected;
};
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, ReplacesEachOriginalOccurrenceOnce) {
  // A copy is needed because GetParam() returns a const reference and the call changes buffer in
  // place.
  ReplaceCase c = GetParam();
  replace_all(c.buffer, c.old_text, c.new_text);
  EXPECT_EQ(c.buffer, c.expected);
}

// NewHoldsOld shows that the search goes on behind the inserted text; starting again inside it
// would find TLNAME in TLNAMETLNAME without end. An empty old text matches nothing and leaves the
// buffer unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTest,
    ::testing::Values(
        ReplaceCase{"Simple", "tanvel run TLNAME df", "TLNAME", "tv1", "tanvel run tv1 df"},
        ReplaceCase{"Twice", "TLNAME TLNAME", "TLNAME", "a", "a a"},
        ReplaceCase{"NewHoldsOld", "x TLNAME y TLNAME", "TLNAME", "TLNAMETLNAME",
                    "x TLNAMETLNAME y TLNAMETLNAME"},
        ReplaceCase{"Missing", "sysconfig -av", "TLPATH", "/vol", "sysconfig -av"},
        ReplaceCase{"EmptyOld", "abc", "", "x", "abc"},
        ReplaceCase{"TempDir", "type C:\\T\\orvex\\9\\c1\\stats.out", "C:\\T\\orvex\\9\\", "...\\",
                    "type ...\\c1\\stats.out"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplaceAllLimit, ResultIsCutAt1023Characters) {
  std::string buffer(600, 'a');
  buffer += "X";
  // The full result would have 600 + 600 = 1200 characters, so 177 of them are cut off.
  replace_all(buffer, "X", std::string(600, 'b'));
  EXPECT_EQ(buffer.size(), 1023u);
}

struct PrefixCase {
  const char* name;
  int ssh;
  int password_mode;
  std::string credential;
  std::string login;
  std::string expected;
  std::string password_file = "";  // written for a plink that reads one
};
void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }

class RemotePrefixTest : public ::testing::TestWithParam<PrefixCase> {
 protected:
  // Built afresh for each test, so the settings of one row do not reach the next.
  FakePlatformScope scope_;
};

TEST_P(RemotePrefixTest, BuildsTheClientInvocation) {
  const PrefixCase& c = GetParam();
  settings_to_set().ssh = c.ssh;
  settings_to_set().ssh_password_mode = c.password_mode;
  settings_to_set().ssh_credential = c.credential;
  settings_to_set().filer_login = c.login;
  settings_to_set().ssh_password_file = c.password_file;
  ControllerRecord record;
  record.name = "filer1";
  EXPECT_EQ(build_remote_prefix(record, settings()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RemotePrefixTest,
    ::testing::Values(
        PrefixCase{"Rsh", 0, 0, "", "root", "rsh.exe filer1 -l root -n "},
        PrefixCase{"RshWithPassword", 0, 0, "", "admin:pw", "rsh.exe filer1 -l admin:pw -n "},
        PrefixCase{"PlinkPassword", 1, 1, "pw", "root",
                   "plink.exe -ssh -x -a -batch -pw pw -l root filer1 "},
        PrefixCase{"PlinkKeyFile", 1, 0, "C:\\k.ppk", "root",
                   "plink.exe -ssh -x -a -batch -i C:\\k.ppk -l root filer1 "},
        PrefixCase{"PlinkNeither", 1, 1, "", "root", "plink.exe -ssh -x -a -batch -l root filer1 "},
        // What cmd would split is quoted; ordinary values stay as they are.
        PrefixCase{"RshPasswordWithSyntax", 0, 0, "", "admin:p&ss|w",
                   "rsh.exe filer1 -l \"admin:p&ss|w\" -n "},
        PrefixCase{"RshPasswordWithBlank", 0, 0, "", "admin:p ss",
                   "rsh.exe filer1 -l \"admin:p ss\" -n "},
        PrefixCase{"PlinkPasswordWithSyntax", 1, 1, "p&ss|w", "root",
                   "plink.exe -ssh -x -a -batch -pw \"p&ss|w\" -l root filer1 "},
        PrefixCase{"PlinkKeyFileInAFolderWithBlanks", 1, 0, "C:\\Users\\Jane Doe\\keys\\k.ppk",
                   "root",
                   "plink.exe -ssh -x -a -batch -i \"C:\\Users\\Jane Doe\\keys\\k.ppk\" -l root "
                   "filer1 "},
        // A plink that reads the password from a file gets the file's path,
        // and the password stands nowhere on the line.
        PrefixCase{"PlinkPasswordFile", 1, 1, "ab\"&echo X>f&\"cd", "root",
                   "plink.exe -ssh -x -a -batch -pwfile C:\\T\\orvex\\7\\plink.pw -l root filer1 ",
                   "C:\\T\\orvex\\7\\plink.pw"},
        PrefixCase{"PlinkPasswordFileInAFolderWithBlanks", 1, 1, "Pw%OS%1", "root",
                   "plink.exe -ssh -x -a -batch -pwfile \"C:\\Users\\Jane Doe\\T\\plink.pw\" -l "
                   "root filer1 ",
                   "C:\\Users\\Jane Doe\\T\\plink.pw"},
        PrefixCase{"KeyFileIgnoresAPasswordFile", 1, 0, "C:\\k.ppk", "root",
                   "plink.exe -ssh -x -a -batch -i C:\\k.ppk -l root filer1 ", "C:\\T\\plink.pw"},
        // A trailing run of backslashes is doubled inside quotes, or the
        // client reads the last one as escaping the closing quote.
        PrefixCase{"PlinkPasswordEndingInABackslash", 1, 1, "p w\\", "root",
                   "plink.exe -ssh -x -a -batch -pw \"p w\\\\\" -l root filer1 "},
        PrefixCase{"RshPasswordEndingInBackslashes", 0, 0, "", "admin:p w\\\\",
                   "rsh.exe filer1 -l \"admin:p w\\\\\\\\\" -n "},
        PrefixCase{"UnquotedBackslashesStayAsTheyAre", 0, 0, "", "admin:pw\\",
                   "rsh.exe filer1 -l admin:pw\\ -n "},
        PrefixCase{"KeyFolderEndingInABackslashWithBlanks", 1, 0, "C:\\my keys\\", "root",
                   "plink.exe -ssh -x -a -batch -i \"C:\\my keys\\\\\" -l root filer1 "}),
    [](const auto& info) { return std::string(info.param.name); });

// When statit is listed no wrapping is needed, whatever priv says. With priv alone a prefix is
// enough, and with neither, rc_toggle_basic stands both before and after the command.
TEST(PrivWrapping, ChosenFromTheHelpListing) {
  struct Case {
    bool statit, priv;
    std::string prefix, suffix;
  } cases[] = {
      {true, true, "", ""},
      {true, false, "", ""},
      {false, true, "priv set -q diag ;", ""},
      {false, false, "rc_toggle_basic ;", "; rc_toggle_basic"},
  };
  for (const Case& c : cases) {
    PrivWrapping w = choose_priv_wrapping(c.statit, c.priv);
    EXPECT_EQ(w.prefix, c.prefix);
    EXPECT_EQ(w.suffix, c.suffix);
  }
}

class CommandFormsTest : public CoreTest {};

TEST_F(CommandFormsTest, ControllerCommandHasBannerOutputTimingAndEpoch) {
  ControllerRecord& c = add_controller("c1");
  c.priv_prefix = "priv set -q diag ;";
  process_state().run_output.set_section_label("CONFIG c1 PRESTATS");
  fake().clock = 5000;
  fake().child_script = [](const std::string&) {
    FakePlatform::ChildScript script;
    script.runs_seconds = 3;
    script.effect = [] { std::fputs("answer\n", stdout); };
    return script;
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_controller_command(test::run_sink(), test::current_record(), "sysconfig -av"),
            RunOutcome::completed);
  std::string out = testing::internal::GetCapturedStdout();

  ASSERT_EQ(fake().started.size(), 1u);
  EXPECT_EQ(fake().started[0], "cmd /C \"rsh.exe c1 -l root -n \"priv set -q diag ; sysconfig -av \" 2>>" +
                                   process_state().error_log + "\"");
  EXPECT_EQ(out,
            "=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= sysconfig -av\n"
            "answer\n"
            "\nEXE-TIME of: sysconfig -av : 3 seconds\n"
            "ORVEX_EPOCH: 5003\n"
            "\n");
}

// A command goes where the sink it is handed says, whatever thread runs it:
// banner under the sink's label, timing, child streams and error-log line
// all in the lane's files; nothing on our streams or in the run's log.
TEST_F(CommandFormsTest, ACommandWritesWhereItsSinkSays) {
  ControllerRecord& c = add_controller("c1");
  LaneOutput lane(scratch_.file("lane1."), false);
  ASSERT_TRUE(lane.open());
  ServiceFlags flags;
  CommandSink sink(&lane, lane.error_log_path(), lane.prefix(), flags);
  sink.set_section_label("PERF c1 POSTSTATS");
  process_state().run_output.set_section_label("HOST");
  fake().clock = 7000;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_controller_command(sink, c, "sysstat -c 1"), RunOutcome::completed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  lane.close();

  EXPECT_EQ(test::read_file(lane.report_path()),
            "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= sysstat -c 1\n"
            "\nEXE-TIME of: sysstat -c 1 : 0 seconds\n"
            "ORVEX_EPOCH: 7000\n"
            "\n");
  ASSERT_EQ(fake().started.size(), 1u);
  EXPECT_THAT(fake().started[0], HasSubstr("2>>" + lane.error_log_path() + "\""));
  ASSERT_EQ(fake().started_streams.size(), 1u);
  EXPECT_EQ(fake().started_streams[0].output_file, lane.report_path());
  EXPECT_THAT(test::read_file(lane.error_log_path()), HasSubstr(" : cmd /C \"rsh.exe c1 -l root -n \" sysstat -c 1 \""));
  EXPECT_EQ(error_log(), "");
  EXPECT_EQ(process_state().run_output.section_label(), "HOST");
}

TEST_F(CommandFormsTest, HostCommandShapeAndPretendEchoes) {
  add_controller("c1");
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_host_command(test::run_sink(), "ipconfig /all"), RunOutcome::completed);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(fake().started.back(), "cmd /C \"ipconfig /all 2>>" + process_state().error_log + "\"");

  settings_to_set().pretend = 1;
  EXPECT_EQ(run_controller_command(test::run_sink(), test::current_record(), "nis info "),
            RunOutcome::completed);
  EXPECT_EQ(run_host_command(test::run_sink(), "ipconfig /all"), RunOutcome::completed);
  EXPECT_EQ(fake().interpreted,
            (std::vector<std::string>{"echo Filer: nis info ", "echo Host: ipconfig /all"}));
  EXPECT_EQ(fake().started.size(), 1u);
}

TEST_F(CommandFormsTest, BannerShowsTheTempDirectoryAsDots) {
  process_state().temp_dir = "C:\\TEMP\\orvex\\1234\\";
  process_state().run_output.set_section_label("PERF HOST1 POSTSTATS");
  testing::internal::CaptureStdout();
  print_command_banner(process_state().run_output, "type C:\\TEMP\\orvex\\1234\\filer1\\stats.out");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "=-=-=-=-=-= PERF HOST1 POSTSTATS =-=-=-=-=-= type ...\\filer1\\stats.out\n");
}

TEST_F(CommandFormsTest, ErrorLogPathWithBlanksIsQuoted) {
  add_controller("c1");
  process_state().error_log = scratch_.file("Jane Doe & Co error.log");
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_controller_command(test::run_sink(), test::current_record(), "version"),
            RunOutcome::completed);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(fake().started[0], "cmd /C \"rsh.exe c1 -l root -n \" version \" 2>>\"" +
                                   process_state().error_log + "\"\"");
}

TEST(CommandPath, QuotedOnlyWhenTheInterpreterWouldSplitIt) {
  EXPECT_EQ(command_path("C:\\Temp\\orvex\\1\\error.log"), "C:\\Temp\\orvex\\1\\error.log");
  EXPECT_EQ(command_path("C:\\a b\\x"), "\"C:\\a b\\x\"");
  EXPECT_EQ(command_path("C:\\a&b\\x"), "\"C:\\a&b\\x\"");
  // Parentheses matter as well as blanks and &, since the interpreter uses them to group commands.
  EXPECT_EQ(command_path("C:\\a(1)\\x"), "\"C:\\a(1)\\x\"");
}

class LongCommandTest : public CoreTest {};

TEST_F(LongCommandTest, SixtySecondsIsRecordedFiftyNineIsNot) {
  add_controller("c1");
  process_state().current_iteration = 2;
  long long next_runtime = 59;
  fake().child_script = [&](const std::string&) {
    FakePlatform::ChildScript script;
    script.runs_seconds = next_runtime;
    return script;
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_controller_command(test::run_sink(), test::current_record(), "wafl scan"),
            RunOutcome::completed);
  next_runtime = 60;
  EXPECT_EQ(run_controller_command(test::run_sink(), test::current_record(), "sysstat"),
            RunOutcome::completed);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(process_state().long_commands.size(), 1u);
  const LongCommand entry = process_state().long_commands.all()[0];
  EXPECT_EQ(entry.command, "sysstat");
  EXPECT_EQ(entry.target, "c1");
  EXPECT_EQ(entry.iteration, 2);
  EXPECT_EQ(entry.total_time, 60);
}

TEST_F(LongCommandTest, ReportListsEntriesAndFullLogWarnsPerDroppedEntry) {
  fake().clock = 1237298709;
  record_long_command(test::run_sink(), "cmd", "c1", 1, 61);
  report_long_commands(test::run_sink());
  const std::string stamp = "Tue Mar 17 14:05:09 GMT 2009 : ";
  EXPECT_EQ(error_log(),
            stamp + "=== Report of Commands that took longer than 60 seconds to execute === \r\n" +
                stamp + "Host\t\tIteration\t\tTotal_Time\t\tCommand \r\n" + stamp +
                "c1\t\t1\t\t61s\t\tcmd \r\n" + stamp + "=== End Command Report === \r\n");

  test::write_file(process_state().error_log, "");
  for (int i = 1; i < 1024; ++i) record_long_command(test::run_sink(), "cmd", "c1", 1, 61);
  record_long_command(test::run_sink(), "dropped", "c1", 1, 61);
  record_long_command(test::run_sink(), "dropped", "c1", 1, 61);
  EXPECT_EQ(process_state().long_commands.size(), 1024u);
  for (const LongCommand& entry : process_state().long_commands.all()) EXPECT_EQ(entry.command, "cmd");
  std::string log = error_log();
  const std::string warning =
      "WARNING: Internal command log full of commands that took > 60 seconds to execute!";
  int warnings = 0;
  for (std::size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 2);
}

}  // namespace
}  // namespace orvex
