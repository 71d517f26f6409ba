// The controller simulator of the tier's build, as orvex meets it: client command
// lines, logins, the command string, answers and faults.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "harness.h"

namespace {

using e2e::Controller;
using e2e::RunOptions;
using e2e::RunResult;
using e2e::Workspace;

// None of the controllers built for the login and command cases sets a release, so both tables
// rely on the harness's default answer to version being exactly this line.
const char kRelease[] = "Quendal Release 7.2.3: Mon Jan  5 14:22:03 PST 2009";
// The same text is registered on c1 and written to keys/good.ppk, where a newline follows it. The
// by-content case therefore also requires the match to tolerate that line end.
const char kKey[] = "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQC7ctlsimkey orvex@test";

// Brackets make stray blanks and empty lines visible when a comparison fails. An empty list gives
// "", while a list with one empty line gives "[]\n", so the two never compare equal.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "[" + line + "]\n";
  return text;
}

// Call this only while a test is running, because current_test_info() returns null otherwise. For
// a parameterized test the result holds slashes and the case name, as in
// Ctlsim/CtlsimLogin.AcceptsOrRefusesLikeTheClient/plink_password, which gives each case its own
// workspace name.
std::string test_name() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

// Carries only a program, its arguments and a fixed limit of 120 seconds. Tests that need an
// environment variable, a time scale or a program started in the background fill in RunOptions
// themselves.
RunResult run_client(Workspace& ws, const std::string& program, const std::vector<std::string>& args) {
  RunOptions options;
  options.program = e2e::tier_names(program);
  options.args = args;
  options.timeout_seconds = 120;
  return e2e::run(ws, options);
}

// The whole command travels as one argument, so its blanks and semicolons reach the simulator as a
// single string. The login is root without a password, which controllers that set no login of
// their own must admit.
RunResult rsh(Workspace& ws, const std::string& host, const std::string& command) {
  return run_client(ws, "rsh.exe", {host, "-l", "root", "-n", command});
}

// ------------------------------------------------------------------ logins

// c1 admits root without a password, admin with "s3cret", and the key kKey
// by content; c2 admits admin with "s3cret" or the key file C:\keys\filer.ppk
// by path.
void make_login_controllers(Workspace& ws) {
  ws.controller("c1").set_login("root").add_login("admin", "s3cret").set_key(kKey);
  // Nothing is written at this path. The plink_key_by_path case passes the identical string after
  // -i, so what has to match is the path and not the content of a file.
  ws.controller("c2").set_login("admin", "s3cret").set_key("C:\\keys\\filer.ppk");
  ws.write_file("keys/good.ppk", std::string(kKey) + "\n");
  ws.write_file("keys/other.ppk", "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQDnotit other@test\n");
}

// One client call and its expected outcome. The test dereferences secret without a null check, so
// a case with nothing to hide must give "" and not a null pointer.
struct LoginCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;  // "{ws}/" starts a path below the workspace
  bool accepted;
  const char* secret;  // a password given that no message may repeat
};

// Each name becomes part of a gtest test name, so it must be unique and hold only letters, digits
// and underscores. Compare the two plink cases for root on c1: without a credential the login is
// accepted, but with a key that does not match it is refused, so offering a wrong key is not the
// same as offering none.
const LoginCase kLoginCases[] = {
    {"rsh_login_without_password", "rsh.exe", {"c1", "-l", "root", "-n", " version "}, true, ""},
    {"rsh_login_with_password", "rsh.exe", {"c1", "-l", "admin:s3cret", "-n", " version "}, true, ""},
    {"rsh_wrong_password", "rsh.exe", {"c1", "-l", "admin:Wr0ngPass", "-n", " version "}, false, "Wr0ngPass"},
    {"rsh_password_missing", "rsh.exe", {"c1", "-l", "admin", "-n", " version "}, false, ""},
    {"rsh_unknown_login", "rsh.exe", {"c1", "-l", "guest", "-n", " version "}, false, ""},
    {"rsh_unknown_host", "rsh.exe", {"nosuchfiler", "-l", "root:Wr0ngPass", "-n", " version "}, false, "Wr0ngPass"},
    {"plink_password", "plink.exe", {"-ssh", "-x", "-a", "-batch", "-pw", "s3cret", "-l", "admin", "c1", " version "}, true, ""},
    {"plink_wrong_password", "plink.exe", {"-ssh", "-x", "-a", "-batch", "-pw", "Wr0ngPass", "-l", "admin", "c1", " version "}, false, "Wr0ngPass"},
    {"plink_key_by_content", "plink.exe", {"-ssh", "-x", "-a", "-batch", "-i", "{ws}/keys/good.ppk", "-l", "admin", "c1", " version "}, true, ""},
    {"plink_key_by_path", "plink.exe", {"-ssh", "-x", "-a", "-batch", "-i", "C:\\keys\\filer.ppk", "-l", "admin", "c2", " version "}, true, ""},
    {"plink_other_key", "plink.exe", {"-ssh", "-x", "-a", "-batch", "-i", "{ws}/keys/other.ppk", "-l", "root", "c1", " version "}, false, ""},
    {"plink_without_credential", "plink.exe", {"-ssh", "-x", "-a", "-batch", "-l", "root", "c1", " version "}, true, ""},
    {"plink_unknown_host", "plink.exe", {"-ssh", "-x", "-a", "-batch", "-pw", "Wr0ngPass", "-l", "admin", "nosuchfiler", " version "}, false, "Wr0ngPass"},
};

// gtest finds this overload through the argument's namespace, so it has to stay beside the type.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class CtlsimLogin : public testing::TestWithParam<LoginCase> {};

TEST_P(CtlsimLogin, AcceptsOrRefusesLikeTheClient) {
  const LoginCase& c = GetParam();
  Workspace ws(test_name());
  make_login_controllers(ws);
  std::vector<std::string> args;
  // The workspace path is known only at run time, so the table holds a placeholder. rfind with
  // position 0 matches only at the start, and substr(5) drops the five characters of "{ws}/":
  // "{ws}/keys/good.ppk" becomes the host path of "keys/good.ppk".
  for (const std::string& arg : c.args)
    args.push_back(arg.rfind("{ws}/", 0) == 0 ? ws.host_path(arg.substr(5)) : arg);

  RunResult result = run_client(ws, c.program, args);

  if (c.accepted) {
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // Comparing the whole list also rules out extra lines, such as a prompt or a login notice
    // ahead of the answer.
    EXPECT_EQ(e2e::lines(result.out), std::vector<std::string>{kRelease});
    EXPECT_EQ(result.err, "");
  } else {
    // A refusal must show in three ways: a failing exit code, no output that could be taken for an
    // answer, and some message on standard error.
    EXPECT_NE(result.exit_code, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
    // The guard is needed because find("") returns 0 and not npos, so the check below would fail
    // for each refused case that has no secret.
    if (*c.secret != '\0') {
      EXPECT_EQ(result.err.find(c.secret), std::string::npos) << result.err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ctlsim, CtlsimLogin, testing::ValuesIn(kLoginCases),
                         [](const testing::TestParamInfo<LoginCase>& info) { return info.param.name; });

// -------------------------------------------------------- command strings

const char kHostileVifs[] =
    "e0a&del *: 2 links, VIF Type 'multi' | \"x\" <y> ^%PATH% !z!\n"
    "vif\"2>NUL: VIF Type 'single'; rd /s /q C:\\\n";

// c1: answers and files the cases read; c2: the priv help style and a
// greeting; c3: the help style without statit or priv and no sysconfig file.
void make_command_controllers(Workspace& ws) {
  // The sizes of the two log files return in the expected listings: "boot\n" is 5 bytes and
  // "trace\n" is 6, hence "messages  file 5" and "sktrace_orvex  file 6". Changing either text
  // means changing those cases too.
  ws.controller("c1")
      .set_answer("license", "nfs ABC1234\ncifs DEF5678\n")
      .set_answer("vif status", kHostileVifs)
      .write_etc("log/messages", "boot\n")
      .write_etc("log/sktrace_orvex", "trace\n")
      .write_tree_file("/vol/vol1/tv1/etc/hosts", "10.1.1.1 tv1\r\n");
  ws.controller("c2").set_help_style(e2e::HelpStyle::kPriv).greeting("Welcome to c2");
  // With the answer removed, the sysconfig case expects exit code 0 and nothing on either stream,
  // not an error message.
  ws.controller("c3").set_help_style(e2e::HelpStyle::kNeither).remove_answer("sysconfig");
}

// Both streams are listed in full for each case, so an empty list means that the stream must stay
// silent, not that it goes unchecked.
struct CommandCase {
  const char* name;
  const char* host;
  const char* command;           // the one quoted argument
  std::vector<std::string> out;  // standard output, line by line
  std::vector<std::string> err;  // standard error, line by line
};

// The wrapping commands priv set and rc_toggle_basic must add no lines of their own, so only the
// answers of the wrapped commands are listed. The rm case changes the controller's files, yet the
// ls case still sees both of them, because the test builds a fresh workspace for each case.
const CommandCase kCommandCases[] = {
    {"joined_commands", "c1", " version ; license ", {kRelease, "nfs ABC1234", "cifs DEF5678"}, {}},
    {"priv_diag_wrapping", "c1", "priv set -q diag ; version ", {kRelease}, {}},
    {"rc_toggle_wrapping", "c1", "rc_toggle_basic ; version ; rc_toggle_basic", {kRelease}, {}},
    {"priv_admin_wrapping", "c1", "priv set admin; license", {"nfs ABC1234", "cifs DEF5678"}, {}},
    {"ls_lists_on_stderr_only", "c1", "rc_toggle_basic ; ls /etc/log ; rc_toggle_basic", {},
     {".  directory", "..  directory", "messages  file 5", "sktrace_orvex  file 6"}},
    {"rm_removes_a_file", "c1", " rm /etc/log/sktrace_orvex ; ls /etc/log ", {},
     {".  directory", "..  directory", "messages  file 5"}},
    {"rdfile_of_a_tanvel_root", "c1", " rdfile /vol/vol1/tv1/etc/hosts ", {"10.1.1.1 tv1"}, {}},
    {"rdfile_of_a_missing_file", "c1", " rdfile /etc/absent ", {},
     {"rdfile: Unable to open /etc/absent: No such file or directory"}},
    {"metacharacters_pass_unchanged", "c1", " vif status ",
     {"e0a&del *: 2 links, VIF Type 'multi' | \"x\" <y> ^%PATH% !z!", "vif\"2>NUL: VIF Type 'single'; rd /s /q C:\\"},
     {}},
    {"greeting_before_version", "c2", " version ", {"Welcome to c2", kRelease}, {}},
    {"file_answered_command_without_file", "c3", " sysconfig ", {}, {}},
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CtlsimCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(CtlsimCommand, AnswersOnTheRightStreams) {
  const CommandCase& c = GetParam();
  Workspace ws(test_name());
  make_command_controllers(ws);

  RunResult result = rsh(ws, c.host, c.command);

  // The exit code is 0 even for the missing file, whose error appears on standard error alone. A
  // caller cannot detect a failed remote command from the exit code.
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(joined(e2e::lines(result.out)), joined(c.out));
  EXPECT_EQ(joined(e2e::lines(result.err)), joined(c.err));
}

INSTANTIATE_TEST_SUITE_P(Ctlsim, CtlsimCommand, testing::ValuesIn(kCommandCases),
                         [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

TEST(CtlsimAnswers, HelpStylesSelectTheWrapping) {
  Workspace ws(test_name());
  make_command_controllers(ws);
  struct Style {
    const char* host;
    bool statit;
    bool priv;
  };
  for (const Style& style : {Style{"c1", true, true}, Style{"c2", false, true}, Style{"c3", false, false}}) {
    RunResult result = rsh(ws, style.host, " help ");
    EXPECT_EQ(result.exit_code, 0);
    // Requiring more than five lines keeps the checks for absent words from passing on an empty or
    // cut-off help text.
    EXPECT_GT(e2e::lines(result.out).size(), 5u) << style.host;
    // Comparing two booleans tests both directions: the word must be present for styles that have
    // it and missing for the others.
    EXPECT_EQ(result.out.find("statit") != std::string::npos, style.statit) << style.host;
    EXPECT_EQ(result.out.find("priv") != std::string::npos, style.priv) << style.host;
  }
}

TEST(CtlsimAnswers, OtherCommandsGetDistinctRepeatableAnswers) {
  Workspace ws(test_name());
  ws.controller("c1");

  RunResult result = rsh(ws, "c1", " uptime ; tanvel run tv1 uptime ; uptime ; df -h ");

  ASSERT_EQ(result.exit_code, 0);
  std::vector<std::string> out = e2e::lines(result.out);
  // The 17 lines are 4 for uptime, 5 for the tanvel run, 4 for the second uptime and 4 for df.
  // This must be an ASSERT, since the slices below would run past the end of a shorter answer.
  ASSERT_EQ(out.size(), 17u) << result.out;
  std::vector<std::string> uptime(out.begin(), out.begin() + 4);
  std::vector<std::string> tanvel(out.begin() + 4, out.begin() + 9);
  std::vector<std::string> again(out.begin() + 9, out.begin() + 13);
  std::vector<std::string> df(out.begin() + 13, out.end());
  EXPECT_EQ(uptime[0], "c1: uptime");
  EXPECT_EQ(again, uptime);
  EXPECT_EQ(tanvel[0], "===== tv1");
  EXPECT_EQ(tanvel[1], "c1/tv1: uptime");
  // The banner and heading are skipped on the tanvel side and the heading on the other, leaving
  // three lines each. The lists can then differ only in content, not in length.
  EXPECT_NE(std::vector<std::string>(tanvel.begin() + 2, tanvel.end()),
            std::vector<std::string>(uptime.begin() + 1, uptime.end()));
  EXPECT_EQ(df[0], "c1: df -h");
  EXPECT_NE(df[1], uptime[1]);
}

TEST(CtlsimAnswers, DemoControllerAnswersDiscovery) {
  Workspace ws(test_name());
  RunOptions options;
  options.program = e2e::tier().rsh;
  options.args = {"filer1", "-l", "root", "-n", " version ; help ; license ; tanvel status -r ; vif status "};
  // Points the simulator at the demo controllers in the source tree in place of the workspace,
  // which defines no controller here.
  options.env["ORVEX_CTLSIM_ROOT"] = e2e::host_path(e2e::source_dir() + "/demo/controllers");

  RunResult result = e2e::run(ws, options);

  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> out = e2e::lines(result.out);
  ASSERT_FALSE(out.empty());
  EXPECT_NE(out[0].find("Quendal Release 7.2.3"), std::string::npos) << out[0];
  EXPECT_NE(result.out.find("statit"), std::string::npos);
  for (const char* text : {"nfs", "cifs", "iscsi", "fcp", "Path: /vol/", "VIF Type"})
    EXPECT_NE(result.out.find(text), std::string::npos) << text;
}

// ------------------------------------------------------------------ faults

TEST(CtlsimFaults, HugeAnswerHasAllItsLines) {
  Workspace ws(test_name());
  ws.controller("c1").huge("uptime*", 20000);

  RunResult result = rsh(ws, "c1", " uptime ");

  std::vector<std::string> out = e2e::lines(result.out);
  // The 20000 added lines follow the ordinary four-line uptime answer. Checking both the count and
  // the last line catches output lost in the middle as well as at the end.
  ASSERT_EQ(out.size(), 4u + 20000u);
  EXPECT_EQ(out.back(), "c1 uptime: line 20000 of 20000");
}

TEST(CtlsimFaults, SlowCommandSleepsScaledTime) {
  Workspace ws(test_name());
  ws.controller("c1").slow("uptime", 300);  // 3 s at the scale below, 5 minutes unscaled
  RunOptions options;
  options.program = e2e::tier().rsh;
  options.args = {"c1", "-l", "root", "-n", " uptime "};
  options.sim_time_scale = 0.01;
  // If the scale were ignored, the command would sleep for 300 seconds and run into this limit, so
  // the test fails after a minute and does not wait out the full sleep.
  options.timeout_seconds = 60;
  auto begin = std::chrono::steady_clock::now();

  RunResult result = e2e::run(ws, options);

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_FALSE(result.timed_out);
  // Only a lower bound is checked, because process start-up adds an unknown amount to the 300 *
  // 0.01 = 3 seconds of sleep.
  EXPECT_GE(seconds, 3.0);
  ASSERT_FALSE(result.out.empty());
  EXPECT_EQ(e2e::lines(result.out)[0], "c1: uptime");
}

TEST(CtlsimFaults, HangingCommandEndsWhenItsTreeIsKilled) {
  E2E_WINE_ONLY("Windows' taskkill of a client's tree");
  if (!e2e::windows_build_has("winetools/taskkill.exe")) GTEST_SKIP() << "winetools/taskkill.exe not built";
  Workspace ws(test_name());
  Controller& c1 = ws.controller("c1").hang("sysstat*");
  RunOptions options;
  options.program = "cmd";
  // Running the client through cmd puts it below another process, which gives taskkill's /T option
  // a tree to end.
  options.args = {"/c", "rsh.exe", "c1", "-l", "root", "-n", " sysstat -c 10 1 "};
  e2e::RunningProgram hung = e2e::start(ws, options);

  std::vector<int> pids;
  // Polls for at most 300 * 100 ms = 30 seconds until the simulator reports a hanging process,
  // since the client needs time to start and reach the command.
  for (int tries = 0; tries < 300 && pids.empty(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pids = c1.hanging_pids();
  }
  ASSERT_EQ(pids.size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Still running after a further pause shows that the command really hangs. Otherwise a client
  // that ended by itself would make the kill look successful.
  ASSERT_TRUE(hung.running());

  RunResult kill = run_client(ws, "winetools/taskkill.exe", {"/PID", std::to_string(pids[0]), "/T", "/F"});
  RunResult ended = hung.wait(30);

  EXPECT_EQ(kill.exit_code, 0) << kill.out << kill.err;
  EXPECT_FALSE(ended.timed_out);
}

// ----------------------------------------------------------------- harness

TEST(CtlsimHarness, EnvironmentAndHostileArgumentsReachTheProgram) {
  Workspace ws(test_name());
  // Built directly, not through ws.controller, so that its folder can lie below a directory with
  // blanks and an ampersand. The root passed to the simulator is the parent of c9, not c9 itself.
  Controller odd(ws.path() + "/odd & dir/c9", "c9");
  const std::string root = e2e::host_path(ws.path() + "/odd & dir");
  // Mixes cmd's operators, percent signs and quotes with a backslash before a quote and two
  // backslashes at the end, where Windows argument quoting follows special rules.
  const std::string command = "a & b | c < d > e ^ f %PATH% \"q\" (x) 100% \\\"y\\\\";
  RunOptions direct;
  direct.program = e2e::tier().rsh;
  direct.args = {"c9", "-l", "root", "-n", command};
  direct.env["ORVEX_CTLSIM_ROOT"] = root;
  RunOptions batch = direct;
  // Clearing env leaves windows_env as the only route for the root in the second run, so that run
  // cannot pass on the strength of the first one's setting.
  batch.env.clear();
  batch.windows_env["ORVEX_CTLSIM_ROOT"] = root;

  for (const RunOptions& options : {direct, batch}) {
    RunResult result = e2e::run(ws, options);

    EXPECT_EQ(result.exit_code, 0) << result.err;
    ASSERT_FALSE(result.out.empty()) << result.err;
    EXPECT_EQ(e2e::lines(result.out)[0], "c9: " + command);
  }
}

TEST(CtlsimHarness, WindowsEnvOverridesWineTmp) {
  E2E_WINE_ONLY("Wine's own temp folder");
  Workspace ws(test_name());
  RunOptions options;
  options.program = "cmd";
  // cmd's set with a prefix prints each variable whose name begins with it, so the output may hold
  // several lines and has to be searched.
  options.args = {"/c", "set", "tmp"};
  options.windows_env["tmp"] = "C:\\a b & c";

  RunResult result = e2e::run(ws, options);

  bool found = false;
  // Windows variable names ignore case, so "TMP=" and "tmp=" both count, while the value after
  // those four characters must match exactly.
  for (const std::string& line : e2e::lines(result.out))
    found = found || (line.size() > 4 && strncasecmp(line.c_str(), "tmp=", 4) == 0 &&
                      line.substr(4) == "C:\\a b & c");
  EXPECT_TRUE(found) << result.out;
}

}  // namespace
