// Hosts and answers that the plain design would trip over: awkward temp
// paths, several passwords, format characters, duplicate names, profiles
// across iterations, the default trace points.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

e2e::RunOptions options(std::vector<std::string> args, const std::string& tmp = "") {
  return e2e::orvex_options(std::move(args), tmp);
}

// Controller commands append their errors to the log through a path with a
// blank and "&"; the errors must arrive there and the folder must go.
TEST(Mends, ControllerRunInATempPathWithBlankAndAmpersand) {
  e2e::Workspace ws("Mends_AwkwardTempRun");
  ws.controller("c1");
  ws.write_file("Jane Doe & Co/keep", "");
  e2e::RunResult r =
      e2e::run(ws, options({"-f", "c1", "-c", "-F"}, ws.host_path("Jane Doe & Co")));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string log = r.out.substr(r.out.find("=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG"));
  EXPECT_THAT(log, HasSubstr("rdfile: Unable to open /etc/nsswitch.conf"));
  EXPECT_THAT(r.out, HasSubstr("FILEROS,\tc1,\tVALDOS7.2.3\r\n"));
  EXPECT_TRUE(std::filesystem::is_empty(e2e::temp_root_under(ws.path() + "/Jane Doe & Co")));
  EXPECT_FALSE(ws.exists("Co"));  // nothing was split off at the "&"
}

TEST(Mends, EveryPasswordIsMasked) {
  e2e::Workspace ws("Mends_TwoPasswords");
  ws.controller("c1").set_login("root", "Pass2nd");
  e2e::RunResult r = e2e::run(
      ws, options({"-f", "c1", "-l", "root:Pass1st", "-l", "root:Pass2nd", "-i", "0", "-F", "-d"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("COMMAND_LINE,       -f c1 -l root:******** -l root:******** -i 0 -F -d \r\n"));
  EXPECT_THAT(r.out, HasSubstr("FILER_LOGIN,         set,        \"root:********\"\r\n"));
  EXPECT_THAT(r.err, HasSubstr(e2e::command_form("DEBUG: Using RSH/SSH command: rsh.exe c1 -l root:******** -n \r\n")));
  EXPECT_THAT(r.out, HasSubstr(e2e::command_form("rsh.exe c1 -l root:******** -n \" mem_stats -b \"")));

  // -l with a password and -S pw: (the controller refuses "root:..." as a
  // plink login): the run fails, and still shows neither password.
  e2e::RunResult both = e2e::run(
      ws, options({"-f", "c1", "-l", "root:Pass1st", "-S", "pw:Pass2nd", "-i", "0", "-F", "-d"}));
  EXPECT_EQ(both.exit_code, 1);
  EXPECT_THAT(both.out, HasSubstr("COMMAND_LINE,       -f c1 -l root:******** -S pw:******** -i 0 -F -d \r\n"));
  // sh's line quotes the masked word, as its '*' is no plain character there.
  const std::string masked_login = e2e::tier().wine ? "root:\\*{8}" : "'root:\\*{8}'";
  EXPECT_THAT(both.err, ::testing::ContainsRegex(e2e::tier_names("DEBUG: Using RSH/SSH command: plink.exe -ssh -x -a -batch "
                                                 "-pwfile [^ ]+plink.pw -l ") + masked_login + " c1 \r\n"));
  for (const e2e::RunResult* run : {&r, &both}) {
    for (const char* secret : {"Pass1st", "Pass2nd"}) {
      EXPECT_THAT(run->out, Not(HasSubstr(secret)));
      EXPECT_THAT(run->err, Not(HasSubstr(secret)));
    }
  }
}

TEST(Mends, FormatCharactersInArgumentsArePrintedAsTheyAre) {
  e2e::Workspace ws("Mends_FormatCharacters");
  e2e::RunResult r = e2e::run(ws, options({"-F", "-i", "0", "-a", "%s%n%x%%", "-o", "%CommonProgramFiles%"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("APP_NAME,            set,        \"%s%n%x%%\"\r\n"));
  EXPECT_THAT(r.out, HasSubstr("APP_PARAM,           set,        \"%CommonProgramFiles%\"\r\n"));
}

TEST(Mends, ControllerNamedTwiceIsRefused) {
  e2e::Workspace ws("Mends_DuplicateController");
  e2e::RunResult r = e2e::run(ws, options({"-f", "c1,C1"}));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("ERROR: "));
  EXPECT_THAT(r.err, HasSubstr("C1"));
}

TEST(Mends, DefaultTracePoints) {
  e2e::Workspace ws("Mends_DefaultTracePoints");
  e2e::RunResult r = e2e::run(ws, options({"-F", "-i", "0", "-T", "default"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Using default sktrace points: SK 7 ZARN 4\r\n"));
}

// The profile folder survives from one iteration to the next.
// What the first iteration leaves in gmon must survive the second one's
// preparation; a file from an earlier run must not.
TEST(Mends, ProfileFolderIsPreparedOncePerRun) {
  e2e::Workspace ws("Mends_ProfileFolder");
  ws.controller("c1");
  ws.write_file("gmon/old-run.gmon", "from an earlier run");
  e2e::RunningProgram program =
      e2e::start(ws, options({"-f", "c1", "-x", "-F", "-P", "flat", "-i", "2,0", "-t", "0", "-I"}));
  // The pause between the iterations lasts ten seconds.
  for (int i = 0; i < 2400 && program.running(); ++i) {
    if (program.err_so_far().find("Sleeping 10 seconds") != std::string::npos) break;
    usleep(50000);
  }
  ASSERT_THAT(program.err_so_far(), HasSubstr("Sleeping 10 seconds"));
  EXPECT_FALSE(ws.exists("gmon/old-run.gmon"));
  ws.write_file("gmon/iteration1.gmon", "profile of the first iteration");
  e2e::RunResult r = program.wait(300);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Begin Iteration 2\r\n"));
  EXPECT_TRUE(ws.exists("gmon/iteration1.gmon"));
  EXPECT_FALSE(ws.exists("gmon/old-run.gmon"));
}

// cmd expands %os% inside the path; the run refuses the folder before it
// makes anything, rather than making and leaving another one.
TEST(Mends, TempPathWithAPercentSignIsRefused) {
  E2E_WINE_ONLY("sh takes a % in a path literally");
  e2e::Workspace ws("Mends_PercentTemp");
  e2e::RunResult r = e2e::run(ws, options({"-F", "-i", "0"}, ws.windows_path() + "\\t%os%x"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("FATAL: Cannot access temp directory \"" + ws.windows_path() +
                               "\\t%os%x\\orvex\\"));
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(ws.exists("tWindows_NTx"));
  EXPECT_FALSE(ws.exists("t%os%x"));
}

// A line that ends in a newline would show as a stray empty line under Wine.
TEST(Mends, PretendSleepLineHasNoStrayLineEnd) {
  e2e::Workspace ws("Mends_SleepLine");
  e2e::RunResult r = e2e::run(ws, options({"-x", "-t", "3"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Without the host's section, as with -F, the host's date stamp follows.
  const std::string next = e2e::tier().windows_host ? "BEGIN POSTSTATS =-=-=-=-=-= WINHOST"
                                                    : "PERF WINHOST POSTSTATS =-=-=-=-=-= date";
  EXPECT_THAT(r.out, HasSubstr("\r\nSleep: 3 \r\n=-=-=-=-=-= " + next + "\r\n"));
}

}  // namespace
