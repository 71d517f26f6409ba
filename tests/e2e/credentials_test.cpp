// The -S pw: password over the simulator's plink: it stands on no command
// line (plink reads it from a file in the temp folder), reaches the
// controller whole whatever it holds, is shown nowhere, and its file is gone
// however the run ends. An old plink gets it on its command line, with a
// warning, unless cmd would change it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "harness.h"
#include "orvex_options.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Every file below a folder whose name or content holds the text.
std::vector<std::string> files_holding(const fs::path& folder, const std::string& text) {
  std::vector<std::string> found;
  std::error_code ignored;
  if (!fs::exists(folder, ignored)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
    if (!entry.is_regular_file(ignored)) continue;
    const std::string name = entry.path().filename().string();
    if (name == "plink.pw" || e2e::read_all(entry.path()).find(text) != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// The command lines the simulator's clients were started with.
std::vector<std::string> client_command_lines(const e2e::Controller& c) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(c.path() + "/state", ignored)) {
    if (entry.path().filename().string().rfind("cmdline-", 0) == 0) {
      found.push_back(e2e::read_all(entry.path()));
    }
  }
  return found;
}

// A controller that accepts root with this password and records its
// clients' command lines; the run's temp folder inside the workspace.
e2e::Controller& password_controller(e2e::Workspace& ws, const std::string& host,
                                      const std::string& password) {
  e2e::Controller& c = ws.controller(host);
  c.set_login("root", password);
  ws.write_file("controllers/" + host + "/record_command_lines", "");
  ws.write_file("tmp/.keep", "");
  return c;
}

e2e::RunOptions password_run(e2e::Workspace& ws, std::vector<std::string> args) {
  return e2e::orvex_options(std::move(args), ws.host_path("tmp"));
}

// Nothing split off at a character of the password made a file in the
// working folder: the workspace holds what the harness and the run put there.
void expect_no_stray_files(const e2e::Workspace& ws) {
  std::vector<std::string> strays;
  for (const auto& entry : fs::directory_iterator(ws.path())) {
    const std::string name = entry.path().filename().string();
    if (name != "controllers" && name != ".e2e" && name != "tmp") strays.push_back(name);
  }
  EXPECT_EQ(strays, std::vector<std::string>{});
}

struct PasswordCase {
  const char* name;
  std::string password;
};

void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

class PasswordFileTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordFileTest, ReachesTheControllerWholeAndStandsOnNoCommandLine) {
  const PasswordCase& c = GetParam();
  e2e::Workspace ws(std::string("Credentials_") + c.name);
  e2e::Controller& c1 = password_controller(ws, "c1", c.password);
  e2e::RunResult r =
      e2e::run(ws, password_run(ws, {"-f", "c1", "-S", "pw:" + c.password, "-i", "0", "-F", "-d"}));
  ASSERT_FALSE(r.timed_out);
  // The simulator compares the password it read with the one it holds.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("FILEROS,\tc1,\tVALDOS7.2.3\r\n"));
  // The shown command line names the file; the report has the error log copied in.
  EXPECT_THAT(r.err, HasSubstr(e2e::tier_names("DEBUG: Using RSH/SSH command: plink.exe -ssh -x -a -batch -pwfile ")));
  EXPECT_THAT(r.err, Not(HasSubstr("WARNING")));
  EXPECT_THAT(r.out, Not(HasSubstr(c.password)));
  EXPECT_THAT(r.err, Not(HasSubstr(c.password)));
  std::vector<std::string> lines = client_command_lines(c1);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_THAT(line, HasSubstr(" -pwfile "));
    EXPECT_THAT(line, Not(HasSubstr(c.password)));
  }
  EXPECT_EQ(files_holding(ws.path() + "/tmp", c.password), std::vector<std::string>{});
  expect_no_stray_files(ws);
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordFileTest,
    ::testing::Values(PasswordCase{"QuotesAndACommand", "ab\"&echo X>f&\"cd"},
                      PasswordCase{"BlankAndTrailingBackslash", "p w\\"},
                      PasswordCase{"PercentNameOfADefinedVariable", "Pw%OS%1"},
                      PasswordCase{"AmpersandAndBar", "p&ss|w"},
                      PasswordCase{"CaretAndRedirections", "a^b<c>d"},
                      PasswordCase{"Blanks", "p  w d"},
                      // Typed in UTF-8; plink reads its file as UTF-8.
                      PasswordCase{"NotAscii", "p\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC"}),
    [](const auto& info) { return std::string(info.param.name); });

// A fatal end keeps the temp folder for reading, but not the password file.
TEST(PasswordFile, GoneAfterAFatalEndThatKeepsTheTempFolder) {
  e2e::Workspace ws("Credentials_FatalEnd");
  const std::string password = "Orvex-Pw1";
  password_controller(ws, "c1", password);
  e2e::RunResult r = e2e::run(ws, password_run(ws, {"-f", "c1,nosuch", "-S", "pw:" + password,
                                                    "-i", "0", "-F"}));
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("SSH to filer nosuch fails! Quitting.\r\n"));
  bool kept = false;
  for (const auto& entry : fs::recursive_directory_iterator(ws.path() + "/tmp")) {
    kept = kept || entry.path().filename() == "error.log";
  }
  EXPECT_TRUE(kept);
  EXPECT_EQ(files_holding(ws.path() + "/tmp", password), std::vector<std::string>{});
  EXPECT_EQ(e2e::processes_left(ws), std::vector<std::string>{});
}

// Ctrl-C in the sampling period: the poststats still log in, then the
// password file goes with the temp folder.
TEST(PasswordFile, GoneAfterCtrlC) {
  e2e::Workspace ws("Credentials_CtrlC");
  const std::string password = "p&ss|w";
  e2e::Controller& c1 = password_controller(ws, "c1", password);
  e2e::RunOptions o;
  o.args = {"-f", "c1", "-S", "pw:" + password, "-p", "-t", "5", "-d"};
  // The handler ends every plink.exe of its prefix: not the other tests'.
  // The rsh-only Ctrl-C tests may share this one.
  const e2e::IsolatedRun isolated = e2e::isolate_run(o, "ctrl-c");
  e2e::RunningProgram program = e2e::start(ws, o);
  ASSERT_TRUE(program.wait_for_err("DEBUG: Main thread sleeping", 120)) << program.err_so_far();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  program.interrupt();
  e2e::RunResult r = program.wait(120);
  ASSERT_FALSE(r.timed_out);
  EXPECT_THAT(r.err, HasSubstr("Woke between prestats and poststats- attempting poststats\r\n"));
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c1"));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(password)));
  for (const std::string& line : client_command_lines(c1)) EXPECT_THAT(line, Not(HasSubstr(password)));
  const std::string users = e2e::tier().wine ? isolated.prefix + "/drive_c/users" : isolated.prefix;
  EXPECT_EQ(files_holding(users, password), std::vector<std::string>{});
  EXPECT_EQ(e2e::processes_left(ws), std::vector<std::string>{});
}

// An old plink: the password on its command line, quoted, with one warning;
// one that cmd would change ends the run before any plink gets it.
TEST(OldPlink, GetsThePasswordOnItsCommandLineWithAWarning) {
  e2e::Workspace ws("Credentials_OldPlink");
  const std::string password = "p&ss|w\\";
  e2e::Controller& c1 = password_controller(ws, "c1", password);
  e2e::RunOptions o = password_run(ws, {"-f", "c1", "-S", "pw:" + password, "-i", "0", "-F"});
  o.env["ORVEX_CTLSIM_PLINK_RELEASE"] = "0.76";
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_FALSE(r.timed_out);
  // The simulator as 0.76 refuses -pwfile: the login shows the old form went.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("FILEROS,\tc1,\tVALDOS7.2.3\r\n"));
  const std::string warning = e2e::tier_names("WARNING: plink.exe (release 0.76) cannot read the password from a file");
  size_t first = r.err.find(warning);
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(warning, first + 1), std::string::npos);
  EXPECT_THAT(r.err, HasSubstr("Upgrade PuTTY's plink to release 0.77 or later"));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr(password)));
  std::vector<std::string> lines = client_command_lines(c1);
  ASSERT_FALSE(lines.empty());
  // The C runtime's quoting under Wine; natively the client's argv, joined.
  const std::string given = e2e::tier().wine ? " -pw \"p&ss|w\\\\\" " : " -pw p&ss|w\\ ";
  for (const std::string& line : lines) EXPECT_THAT(line, HasSubstr(given));
  expect_no_stray_files(ws);
}

TEST(OldPlink, APasswordThatCmdWouldChangeEndsTheRunFirst) {
  E2E_WINE_ONLY("what cmd would change on a command line; sh's single quotes take it whole");
  for (const std::string password : {"ab\"&echo X>f&\"cd", "Pw%OS%1"}) {
    e2e::Workspace ws("Credentials_OldPlinkRefused");
    e2e::Controller& c1 = password_controller(ws, "c1", password);
    e2e::RunOptions o = password_run(ws, {"-f", "c1", "-S", "pw:" + password, "-i", "0", "-F"});
    o.env["ORVEX_CTLSIM_PLINK_RELEASE"] = "0.76";
    e2e::RunResult r = e2e::run(ws, o);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << password;
    EXPECT_THAT(r.err, HasSubstr("ERROR: The -S pw: password holds \" or %, which plink.exe "
                                 "(release 0.76) could only be given on its command line"));
    EXPECT_THAT(r.out + r.err, Not(HasSubstr(password)));
    // No client reached the controller.
    EXPECT_EQ(client_command_lines(c1), std::vector<std::string>{});
    EXPECT_EQ(files_holding(ws.path() + "/tmp", password), std::vector<std::string>{});
    expect_no_stray_files(ws);
    EXPECT_EQ(e2e::processes_left(ws), std::vector<std::string>{});
  }
}

}  // namespace
