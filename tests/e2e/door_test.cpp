// What the command line lets in: logins, passwords, key paths, controller
// names and numbers that could run a command, share a folder or mean another
// run are refused before anything is made; an IPv6 controller is collected
// like any other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// A run refused at the door: its message, and what must not show anywhere.
struct Refused {
  const char* name;
  std::vector<std::string> args;
  std::string message;
  std::string secret;  // never printed; empty when the case has none
};

TEST(Door, RefusedBeforeAnythingIsMade) {
  const std::vector<Refused> cases = {
      {"a command in a controller name", {"-f", "c1&echo NAMED>inj.txt", "-t", "1"},
       "ERROR: Controller name 'c1&echo NAMED>inj.txt' given with -f is not a host name", ""},
      {"two names for one folder", {"-f", "c1,c1.", "-t", "1"},
       "ERROR: Controller c1. is named twice with -f.", ""},
      {"a quote in the -l password", {"-f", "c1", "-l", "root:ab\"&echo INJECTED>pwned.txt&\"cd"},
       "ERROR: The password given with -l may not hold a double quote", "INJECTED"},
      {"a variable in the -l password", {"-f", "c1", "-l", "root:Pw%OS%1"},
       "ERROR: The password given with -l may not hold", "Pw%OS%1"},
      {"a quote in the key path", {"-f", "c1", "-S", "kf:C:\\k\"&echo INJECTED>pwned.txt&\".ppk"},
       "ERROR: The key file given with -S kf: may not hold a double quote", ""},
      {"a command in a profile domain", {"-f", "c1", "-k", "-P", "flat&mkdir X&rem"},
       "ERROR: The profile domain 'flat&mkdir X&rem' given with -P may hold only", ""},
      {"a command in the trace points", {"-f", "c1", "-T", "SK\" & mkdir X & \"x,7"},
       "ERROR: The trace points 'SK\" & mkdir X & \"x' given with -T may hold only", ""},
      {"a quote in the msinfo path", {"-f", "c1", "-m", "C:\\m.exe\" & mkdir X & \""},
       "ERROR: The path given with -m may not hold a double quote", ""},
      {"minutes with a unit", {"-f", "c1", "-t", "30s"},
       "ERROR: Command line option '-t' takes a whole number of minutes from 0 to 525600: 30s", ""},
      {"a controller without -f", {"c1", "-t", "1", "-x"},
       "ERROR: Command line argument 'c1' belongs to no option.", ""},
      {"a misspelt hidden word", {"-f", "c1", "--paralel=4"},
       "ERROR: Command line word '--paralel=4' is not an option.", ""},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Workspace ws(std::string("Door_Refused_") + std::to_string(&c - cases.data()));
    ws.controller("c1");
    e2e::RunResult r = e2e::run(ws, e2e::orvex_options(c.args, ws.host_path("tmp")));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_FALSE(ws.exists("tmp")) << "the temp folder was made";
    EXPECT_FALSE(ws.exists("inj.txt"));
    EXPECT_FALSE(ws.exists("pwned.txt"));
    EXPECT_FALSE(ws.exists("X")) << "a folder was made through the interpreter";
    if (!c.secret.empty()) {
      EXPECT_THAT(r.err, Not(HasSubstr(c.secret)));
      EXPECT_THAT(r.out, Not(HasSubstr(c.secret)));
    }
    EXPECT_THAT(e2e::processes_left(ws), IsEmpty());
  }
}

// The characters the client takes whole reach the controller as typed: the
// simulated controller accepts only that exact login and password.
TEST(Door, InterpreterSyntaxInTheLoginAndPasswordReachesTheController) {
  e2e::Workspace ws("Door_AcceptedCredentials");
  const std::string login = "ad&min!";
  const std::string password = "p&ss|w a^b<c>d";
  ws.controller("c1").set_login(login, password);
  e2e::RunResult r = e2e::run(
      ws, e2e::orvex_options({"-f", "c1", "-l", login + ":" + password, "-i", "0", "-F"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("FILEROS,\tc1,\tVALDOS7.2.3\r\n"));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(password)));
  for (const char* stray : {"ss", "w", "c", "d"}) EXPECT_FALSE(ws.exists(stray)) << stray;
}

// The password is shown as the one mask where the prefix puts it; its text
// elsewhere (here inside a command's name) is left alone.
TEST(Door, OnlyThePasswordOfTheLoginIsMasked) {
  e2e::Workspace ws("Door_MaskPlace");
  ws.controller("c1").set_login("root", "stat");
  e2e::RunResult r = e2e::run(ws, e2e::orvex_options({"-f", "c1", "-l", "root:stat", "-c", "-F"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("COMMAND_LINE,       -f c1 -l root:******** -c -F \r\n"));
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= qtree status\r\n"));
  EXPECT_THAT(r.out, HasSubstr(e2e::command_form("rsh.exe c1 -l root:******** -n \" qtree status \"")));
  EXPECT_THAT(r.out, Not(HasSubstr("****us")));
  EXPECT_THAT(r.out, Not(HasSubstr("root:stat")));
}

// A controller the run cannot reach: the client's reason on standard error
// and in the report's error log, the summary, and the viewer's verdict.
TEST(Door, AnUnreachableControllerIsExplained) {
  e2e::Workspace ws("Door_Unreachable");
  ws.controller("c1").set_login("root", "Secr3tPw");
  e2e::RunResult r = e2e::run(ws, e2e::orvex_options({"-f", "c1", "-S", "pw:Wr0ngPw", "-F"}));
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("SSH to filer c1 fails! Quitting.\r\n  Using username \"root\".\r\n"
                               "  Access denied\r\n"));
  EXPECT_THAT(r.err, HasSubstr("Summary: ended before the first iteration, nothing collected\r\n"
                               "  Controllers that cannot be reached: 1: c1\r\n  Report: "));
  const std::size_t log = r.out.find("=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\r\n");
  ASSERT_NE(log, std::string::npos) << r.out;
  EXPECT_THAT(r.out.substr(log), HasSubstr(" : FATAL: SSH to filer c1 fails! Quitting. \r\n"));
  EXPECT_THAT(r.out.substr(log), HasSubstr(" : c1: the client said: Access denied \r\n"));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr("Wr0ngPw")));
  EXPECT_THAT(e2e::processes_left(ws), IsEmpty());
#ifdef ORVEX_VIEW_BINARY
  ws.write_file("orvex.out", r.out_bytes);
  const std::string command = std::string("'") + ORVEX_VIEW_BINARY + "' '" + ws.path() +
                              "/orvex.out' 2> '" + ws.path() + "/view.err'";
  std::system(command.c_str());
  EXPECT_THAT(ws.read_file("view.err"),
              HasSubstr("The run ended early: SSH to filer c1 fails! Quitting. (c1: the client "
                        "said: Using username \"root\".; c1: the client said: Access denied"));
#endif
}

// An IPv6 literal is a host the clients take; its folder holds no ':' and
// every sampler's file is typed into its POSTSTATS section.
TEST(Door, AnIPv6ControllerIsCollectedIntoAFolderOfItsOwn) {
  e2e::Workspace ws("Door_IPv6");
  const std::string host = "2001:db8::5";
  ws.controller(host);
  e2e::RunResult r = e2e::run(
      ws, e2e::orvex_options({"-f", host, "-t", "1", "-F", "-p"}, ws.host_path("tmp")));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("Invalid name")));
  EXPECT_THAT(r.err, Not(HasSubstr("WARNING")));
  const std::string begin = "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= " + host;
  const std::size_t section = r.out.find(begin);
  ASSERT_NE(section, std::string::npos);
  const std::string poststats = r.out.substr(section);
  for (const char* file : {"sysstat.out", "sysstatM.out", "protocol_stats.out", "statit.out"}) {
    EXPECT_THAT(poststats, HasSubstr(e2e::separators("\\2001_db8__5\\") + file)) << file;
  }
  EXPECT_THAT(poststats, HasSubstr("Summary Statistics (58 samples 1 secs/avg)"));
  EXPECT_THAT(r.out, HasSubstr(e2e::tier_names("rsh.exe 2001:db8::5 -l root -n ")));

#ifdef ORVEX_VIEW_BINARY
  // The viewer files the samplers' series under the controller, not under
  // its folder's spelling.
  ws.write_file("orvex.out", r.out_bytes);
  const std::string command = std::string("'") + ORVEX_VIEW_BINARY + "' '" + ws.path() +
                              "/orvex.out' 2> '" + ws.path() + "/view.err'";
  ASSERT_EQ(std::system(command.c_str()), 0) << ws.read_file("view.err");
  const std::string json = ws.read_file("orvex.json");
  EXPECT_THAT(json, HasSubstr("\"target\":\"2001:db8::5\",\"source\":\"sysstat.out\""));
  EXPECT_THAT(json, Not(HasSubstr("2001_db8__5\",")));
#endif
}

}  // namespace
