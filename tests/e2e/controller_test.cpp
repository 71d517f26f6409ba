// orvex.exe against simulated controllers: how each controller is reached,
// refused, wrapped and timed out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

e2e::RunOptions options(std::vector<std::string> args, const std::string& tmp = "") {
  return e2e::orvex_options(std::move(args), tmp);
}

std::string key_path(e2e::Workspace& ws) { return ws.host_path("c1.ppk"); }

struct TransportCase {
  const char* name;
  std::vector<std::string> args;
  // How the controller c1 takes logins: login, password, and a key file.
  std::string login, password;
  // When true, the test writes the key files and registers the same key text with the controller.
  bool key;
  int exit_code;
  std::string err_part;  // a part of standard error, when the run fails
};
void PrintTo(const TransportCase& c, std::ostream* os) { *os << c.name; }

class ControllerTransportTest : public ::testing::TestWithParam<TransportCase> {};

// -i 0: the probe runs at start-up, then the run ends without iterations.
TEST_P(ControllerTransportTest, ProbeReachesTheControllerOrEndsTheRun) {
  const TransportCase& c = GetParam();
  e2e::Workspace ws(std::string("Transport_") + c.name);
  e2e::Controller& c1 = ws.controller("c1");
  c1.set_login(c.login, c.password);
  if (c.key) {
    ws.write_file("c1.ppk", "PuTTY-User-Key-File-2: ssh-rsa\nsecret key body\n");
    ws.write_file("Jane Doe/keys/k.ppk", "PuTTY-User-Key-File-2: ssh-rsa\nsecret key body\n");
    c1.set_key("PuTTY-User-Key-File-2: ssh-rsa\nsecret key body\n");
  }
  std::vector<std::string> args = c.args;
  for (std::string& a : args) {
    if (a == "kf:KEY") a = "kf:" + key_path(ws);
    if (a == "kf:KEY_IN_A_FOLDER_WITH_A_BLANK") {
      a = "kf:" + ws.host_path("Jane Doe/keys/k.ppk");
    }
  }
  args.insert(args.end(), {"-i", "0", "-F"});
  e2e::RunResult r = e2e::run(ws, options(args));
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  if (c.exit_code == 0) {
    EXPECT_THAT(r.out, HasSubstr("FILEROS,\tc1,\tVALDOS7.2.3\r\n"));
    EXPECT_THAT(r.out, HasSubstr("=-=-= Orvex Execution Statistics -=-=-=-=\r\n"));
  } else {
    EXPECT_THAT(r.err, HasSubstr(c.err_part));
    EXPECT_THAT(r.out, Not(HasSubstr("FILEROS")));
  }
  for (const char* secret : {"Secr3tPw", "Wr0ngPw", "ss|w"}) {
    EXPECT_THAT(r.out, Not(HasSubstr(secret)));
    EXPECT_THAT(r.err, Not(HasSubstr(secret)));
  }
  EXPECT_THAT(r.out + r.err, Not(HasSubstr("recognize")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerTransportTest,
    ::testing::Values(
        TransportCase{"Rsh", {"-f", "c1"}, "root", "", false, 0, ""},
        TransportCase{"RshPassword", {"-f", "c1", "-l", "admin:Secr3tPw"}, "admin", "Secr3tPw", false,
                      0, ""},
        TransportCase{"PlinkPassword", {"-f", "c1", "-S", "pw:Secr3tPw"}, "root", "Secr3tPw", false,
                      0, ""},
        TransportCase{"PlinkKeyFile", {"-f", "c1", "-S", "kf:KEY"}, "root", "Secr3tPw", true, 0, ""},
        TransportCase{"PlinkNeither", {"-f", "c1", "-S", "pw:"}, "root", "", false, 0, ""},
        // Credentials cmd would split reach the client whole, and masked.
        TransportCase{"RshPasswordWithInterpreterSyntax", {"-f", "c1", "-l", "admin:Secr3tPw&ss|w"},
                      "admin", "Secr3tPw&ss|w", false, 0, ""},
        TransportCase{"RshPasswordWithABlank", {"-f", "c1", "-l", "admin:Secr3tPw ss"}, "admin",
                      "Secr3tPw ss", false, 0, ""},
        TransportCase{"PlinkPasswordWithInterpreterSyntax", {"-f", "c1", "-S", "pw:Secr3tPw&ss|w"},
                      "root", "Secr3tPw&ss|w", false, 0, ""},
        TransportCase{"PlinkKeyFileInAFolderWithABlank",
                      {"-f", "c1", "-S", "kf:KEY_IN_A_FOLDER_WITH_A_BLANK"}, "root", "Secr3tPw", true,
                      0, ""},
        // The probe's message is followed by what the client said.
        TransportCase{"UnknownHost", {"-f", "nosuch"}, "root", "", false, 1,
                      "RSH to filer nosuch fails! Quitting.\r\n  nosuch: Unknown host\r\n"},
        TransportCase{"RshWrongPassword", {"-f", "c1", "-l", "root:Wr0ngPw"}, "root", "Secr3tPw",
                      false, 1,
                      "RSH to filer c1 fails! Quitting.\r\n  rsh: c1: Permission denied.\r\n"},
        TransportCase{"PlinkWrongPassword", {"-f", "c1", "-S", "pw:Wr0ngPw"}, "root", "Secr3tPw",
                      false, 1,
                      "SSH to filer c1 fails! Quitting.\r\n  Using username \"root\".\r\n"
                      "  Access denied\r\n  FATAL ERROR: No supported authentication methods "
                      "available (server sent: publickey,password)\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The login itself is fine here. Extra text ahead of the version answer is enough to make the
// probe fail, with the same message and exit code as an unknown host.
TEST(Controller, GreetingBeforeTheVersionFailsTheProbe) {
  e2e::Workspace ws("Controller_Greeting");
  ws.controller("c1").greeting("Welcome to the storage appliance\n");
  e2e::RunResult r = e2e::run(ws, options({"-f", "c1", "-i", "0", "-F"}));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("RSH to filer c1 fails! Quitting.\r\n"));
}

TEST(Controller, HangingVersionEndsTheProbeAtTheTimeOut) {
  e2e::Workspace ws("Controller_HangingVersion");
  ws.controller("c1").hang("version");
  e2e::RunResult r = e2e::run(ws, options({"-f", "c1", "-i", "0", "-F", "-C", "3"}));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("RSH to filer c1 fails! Quitting.\r\n"));
  // The refusal message is the same for every kind of failed probe; this line is what shows that
  // the time-out ended it.
  EXPECT_THAT(r.out, HasSubstr("Killing process tree at PID: "));
}

struct WrappingCase {
  const char* name;
  e2e::HelpStyle style;
  std::string mem_stats_line;  // as the error log lists it
};
void PrintTo(const WrappingCase& c, std::ostream* os) { *os << c.name; }

class ControllerWrappingTest : public ::testing::TestWithParam<WrappingCase> {};

TEST_P(ControllerWrappingTest, HelpListingChoosesTheWrapping) {
  const WrappingCase& c = GetParam();
  e2e::Workspace ws(std::string("Wrapping_") + c.name);
  ws.controller("c1").set_help_style(c.style);
  e2e::RunResult r = e2e::run(ws, options({"-f", "c1", "-i", "0", "-F", "-d"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(" : " + e2e::command_form(c.mem_stats_line) + " \r\n"));
  EXPECT_THAT(r.out, HasSubstr("mem_stats"));  // the controller's answer reached the report
}

INSTANTIATE_TEST_SUITE_P(
    Styles, ControllerWrappingTest,
    ::testing::Values(
        WrappingCase{"Statit", e2e::HelpStyle::kStatit, "rsh.exe c1 -l root -n \" mem_stats -b \""},
        WrappingCase{"Priv", e2e::HelpStyle::kPriv,
                     "rsh.exe c1 -l root -n \"priv set -q diag ; mem_stats -b \""},
        WrappingCase{"Neither", e2e::HelpStyle::kNeither,
                     "rsh.exe c1 -l root -n \"rc_toggle_basic ; mem_stats -b ; rc_toggle_basic\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Controller, ExclusionOfTheControllerNameExcludesTheProbeMemStats) {
  e2e::Workspace ws("Controller_ExcludeName");
  ws.controller("c1");
  e2e::RunResult r = e2e::run(ws, options({"-f", "c1", "-i", "0", "-F", "-E", "c1"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Excluded: " + e2e::command_form("rsh.exe c1 -l root -n \" mem_stats -b \"") + "\r\n"));
  EXPECT_THAT(r.out, HasSubstr(" : Command excluded: " + e2e::command_form("rsh.exe c1 -l root -n \" mem_stats -b \"") + " \r\n"));
}

TEST(Controller, PretendPrintsOnlyCommandLines) {
  e2e::Workspace ws("Controller_Pretend");
  ws.controller("c1");
  e2e::RunResult r = e2e::run(ws, options({"-f", "c1", "-x", "-t", "0", "-I"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The loop below is a small state machine: lines count only between a BEGIN and an END banner of
  // a phase, and text outside the banners is free to be anything.
  bool inside = false;
  int commands = 0;
  for (const std::string& line : e2e::lines(r.out)) {
    if (line == "=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= c1" ||
        line == "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c1") {
      // The banner line itself is not checked, because the flag only affects the lines that
      // follow.
      inside = true;
    } else if (line.rfind("=-=-=-=-=-= END P", 0) == 0) {
      // The prefix "END P" fits both END PRESTATS and END POSTSTATS.
      inside = false;
    } else if (inside) {
      EXPECT_EQ(line.rfind("Filer: ", 0), 0u) << line;
      ++commands;
    }
  }
  // Without a minimum, the test would pass when no banner was found and no line was examined.
  EXPECT_GT(commands, 20);
  // An EXE-TIME line follows a command that was really run, as in the hanging uptime test below,
  // so there must be none here.
  EXPECT_THAT(r.out, Not(HasSubstr("EXE-TIME")));
  EXPECT_THAT(r.out, HasSubstr("Filer: sysconfig -av\r\n"));
}

TEST(Controller, HangingCommandIsKilledAtTheTimeOutAndTheRunGoesOn) {
  e2e::Workspace ws("Controller_HangingCommand");
  ws.controller("c1").hang("uptime");
  e2e::RunResult r = e2e::run(ws, options({"-f", "c1", "-c", "-F", "-C", "3"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Banner and kill message are one string on purpose: nothing may come between them, since the
  // hanging command gave no output.
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= uptime\r\n"
                               "Killing process tree at PID: "));
  EXPECT_THAT(r.out, HasSubstr("\r\nEXE-TIME of: uptime : "));
  EXPECT_THAT(r.out, HasSubstr(" : Successfully killed process tree at root PID: "));
  // The commands after it still ran.
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= nis info \r\n"));
  // The error log section of the second phase shows that the run went on past the prestats phase.
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\r\n"));
}

TEST(Controller, SixtySecondCommandLandsInTheLongCommandReport) {
  e2e::Workspace ws("Controller_LongCommand");
  ws.controller("c1").slow("uptime", 6100);  // 61 real seconds at the default scale
  // Not -c: a configuration-only run leaves before the report is written.
  e2e::RunResult r = e2e::run(ws, options({"-f", "c1", "-F", "-t", "0", "-I", "-C", "120"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Host\t\tIteration\t\tTotal_Time\t\tCommand \r\n"));
  // The pattern accepts 60 to 99 seconds. The command takes at least 61, which leaves up to 38
  // seconds for a slow machine.
  EXPECT_THAT(r.out, ::testing::ContainsRegex(" : c1\t\t1\t\t[6-9][0-9]s\t\tuptime \r\n"));
}

}  // namespace
