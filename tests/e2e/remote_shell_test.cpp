// orvex over the real remote shell: PuTTY's plink (the Linux build, reached
// under Wine through the plink.exe bridge of tools/plinkbridge) against an
// OpenSSH server on loopback whose forced command answers as the simulated
// controller (tests/remote/README.md).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "harness.h"
#include "orvex_options.h"
#include "remote_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace remote;

constexpr const char kErrorLogBanner[] =
    "=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\r\n";

// A report's text before its error log section, and the section.
std::string before_error_log(const std::string& out) { return out.substr(0, out.find(kErrorLogBanner)); }
std::string error_log_section(const std::string& out) {
  const std::size_t at = out.find(kErrorLogBanner);
  return at == std::string::npos ? "" : out.substr(at);
}

void expect_hidden(const e2e::RunResult& r, const std::string& secret) {
  EXPECT_THAT(r.out, Not(HasSubstr(secret)));  // the report, with the error log copied in
  EXPECT_THAT(r.err, Not(HasSubstr(secret)));
}

// The command line of every process of one test's runs while it lives
// (from /proc/*/cmdline, arguments joined by blanks): the run's programs,
// which carry the workspace's marker in their environment, and the
// real plinks, which carry the client home. Other tests on the host are left
// out, and so is orvex's own, which holds what the operator typed. Also the
// permission bits of each file a plink was told to read its password from.
class CommandLineWatch {
 public:
  CommandLineWatch(const e2e::Workspace& ws, const RemoteShell& shell)
      : markers_{e2e::run_marker(ws), "HOME=" + shell.client_home()},
        thread_([this] { watch(); }) {}
  ~CommandLineWatch() { stop(); }
  CommandLineWatch(const CommandLineWatch&) = delete;
  CommandLineWatch& operator=(const CommandLineWatch&) = delete;
  // Ends the watch; the findings may be read after it.
  void stop() {
    if (!done_.exchange(true)) thread_.join();
  }

  std::set<std::string> lines;
  std::vector<unsigned> password_file_modes;

 private:
  void look_once() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      if (!ours(entry.path().string())) continue;
      std::string raw = e2e::read_all(entry.path().string() + "/cmdline");
      if (raw.empty()) continue;
      std::vector<std::string> args;
      std::stringstream parts(raw);
      for (std::string arg; std::getline(parts, arg, '\0');) args.push_back(arg);
      // orvex itself (or Wine's loader of it): the operator typed the password there.
      auto is_orvex = [&](size_t i) {
        const std::string program = i < args.size() ? args[i].substr(0, args[i].find(' ')) : "";
        const std::string name = e2e::tier().orvex;
        return program.size() >= name.size() &&
               program.compare(program.size() - name.size(), name.size(), name) == 0;
      };
      if (is_orvex(0) || is_orvex(1)) continue;
      std::string line;
      for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
      lines.insert(line);
      if (args.empty() || args[0] != "/usr/bin/plink") continue;
      for (size_t i = 0; i + 1 < args.size(); ++i) {
        struct stat status;
        if (args[i] == "-pwfile" && stat(args[i + 1].c_str(), &status) == 0) {
          password_file_modes.push_back(status.st_mode & 0777);
        }
      }
    }
  }
  bool ours(const std::string& process) const {
    std::stringstream variables(e2e::read_all(process + "/environ"));
    for (std::string variable; std::getline(variables, variable, '\0');) {
      for (const std::string& marker : markers_) {
        if (variable == marker) return true;
      }
    }
    return false;
  }
  void watch() {
    while (!done_) {
      look_once();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  const std::vector<std::string> markers_;
  std::atomic<bool> done_{false};
  std::thread thread_;  // last: it starts once the rest is made
};

// No process of the run had a password on its command line, and a run that
// logs in with one handed each real plink a file others may not read.
void expect_no_password_on_command_lines(CommandLineWatch& watch, bool password_login) {
  watch.stop();
  for (const char* secret : {kPassword, kOddPassword, kWrongPassword, kPercentPassword, kHostilePassword,
                             kUnicodePassword}) {
    for (const std::string& line : watch.lines) EXPECT_THAT(line, Not(HasSubstr(secret)));
  }
  if (!password_login) return;
  EXPECT_FALSE(watch.password_file_modes.empty()) << "no plink with -pwfile was seen";
  // Wine maps the file's one-user access list to the owner's bits and
  // leaves the group's; natively it is the owner's alone. Others get nothing.
  for (unsigned mode : watch.password_file_modes) EXPECT_EQ(mode & 007, 0u) << std::oct << mode;
}

// ------------------------------------------------------------------ probe

struct LoginCase {
  const char* name;
  std::vector<std::string> args;  // KEY and KEY_WITH_BLANK stand for the key files
  int exit_code;
  std::string server_saw;  // in the server's log
};

void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class RemoteShellLoginTest : public ::testing::TestWithParam<LoginCase> {};

// -i 0: the probe at start-up, then the end of the run.
TEST_P(RemoteShellLoginTest, ProbeLogsInOverRealPlinkOrEndsTheRun) {
  const LoginCase& c = GetParam();
  e2e::Workspace ws(std::string("Remote_Login_") + c.name);
  ws.controller("c1");
  RemoteShell shell(ws, "c1");
  START_REMOTE_SHELL(shell);
  std::vector<std::string> args = {"-f", "c1"};
  for (const std::string& arg : c.args) {
    if (arg == "kf:KEY") args.push_back("kf:" + shell.key_file());
    else if (arg == "kf:KEY_WITH_BLANK") args.push_back("kf:" + shell.key_file_with_blank());
    else args.push_back(arg);
  }
  args.insert(args.end(), {"-i", "0", "-F"});
  e2e::RunOptions o = shell.options(args);
  o.timeout_seconds = 180;
  CommandLineWatch watch(ws, shell);
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_FALSE(r.timed_out);
  const bool password_login = std::find(args.begin(), args.end(), "-S") != args.end() &&
                              std::any_of(args.begin(), args.end(), [](const std::string& arg) {
                                return arg.rfind("pw:", 0) == 0;
                              });
  expect_no_password_on_command_lines(watch, password_login);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  if (c.exit_code == 0) {
    EXPECT_THAT(r.out, HasSubstr("FILEROS,\tc1,\tVALDOS7.2.3\r\n")) << shell.server_commands();
    // The memory statistics came back over the connection.
    EXPECT_THAT(r.out, HasSubstr("Memory statistics baseline recorded on c1.\r\n"));
    EXPECT_THAT(r.out, HasSubstr("=-=-= Orvex Execution Statistics -=-=-=-=\r\n"));
  } else {
    // plink's own reason follows the probe's message, and the report's error
    // log holds it, and only that section.
    EXPECT_THAT(r.err, HasSubstr("SSH to filer c1 fails! Quitting.\r\n  "));
    EXPECT_THAT(r.err, HasSubstr("\r\n  FATAL ERROR: "));
    EXPECT_THAT(r.out, Not(HasSubstr("FILEROS")));
    EXPECT_THAT(error_log_section(r.out), HasSubstr(": c1: the client said: FATAL ERROR: "));
  }
  EXPECT_THAT(before_error_log(r.out), Not(HasSubstr("FATAL ERROR")));
  if (c.exit_code == 0) {
    EXPECT_THAT(r.err, Not(HasSubstr("FATAL ERROR")));
  }
  EXPECT_THAT(shell.server_log(), HasSubstr(c.server_saw));
  for (const char* secret : {kPassword, kOddPassword, kWrongPassword, kHostilePassword}) {
    expect_hidden(r, secret);
  }
  // Nothing was split off at a "&", "|" or ">" of the credentials.
  for (const char* stray : {"Co", "50!", "ss", "w%rd", "f", "d"}) EXPECT_FALSE(ws.exists(stray)) << stray;
  EXPECT_TRUE(shell.plink_pids().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteShellLoginTest,
    ::testing::Values(
        LoginCase{"Password", {"-l", kLogin, "-S", std::string("pw:") + kPassword}, 0,
                  "Accepted password for orvexssh from 127.0.0.1"},
        LoginCase{"WrongPassword", {"-l", kLogin, "-S", std::string("pw:") + kWrongPassword}, 1,
                  "Failed password for orvexssh from 127.0.0.1"},
        LoginCase{"KeyFile", {"-l", kLogin, "-S", "kf:KEY"}, 0, "Accepted publickey for orvexssh from 127.0.0.1"},
        LoginCase{"KeyFileInAFolderWithABlank", {"-l", kLogin, "-S", "kf:KEY_WITH_BLANK"}, 0,
                  "Accepted publickey for orvexssh from 127.0.0.1"},
        LoginCase{"LoginAndPasswordWithInterpreterSyntax",
                  {"-l", kOddLogin, "-S", std::string("pw:") + kOddPassword}, 0,
                  std::string("Accepted password for ") + kOddLogin + " from 127.0.0.1"},
        LoginCase{"PasswordWithQuotesRedirectionsAndATrailingBackslash",
                  {"-l", kHostileLogin, "-S", std::string("pw:") + kHostilePassword}, 0,
                  std::string("Accepted password for ") + kHostileLogin + " from 127.0.0.1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the host key in plink's cache, -batch refuses to ask: the probe
// fails at once instead of waiting for an answer that never comes.
TEST(RemoteShell, UnknownHostKeyFailsTheProbeWithoutHanging) {
  e2e::Workspace ws("Remote_UnknownHostKey");
  ws.controller("c1");
  RemoteShell shell(ws, "c1", /*seed_host_key=*/false);
  START_REMOTE_SHELL(shell);
  e2e::RunOptions o = shell.options({"-f", "c1", "-l", kLogin, "-S", std::string("pw:") + kPassword, "-i", "0", "-F"});
  o.timeout_seconds = 120;
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("SSH to filer c1 fails! Quitting.\r\n"));
  EXPECT_THAT(shell.server_log(), Not(HasSubstr("Accepted")));
  // plink's reason follows the probe's message; the report holds it in its
  // error log only.
  EXPECT_THAT(r.err, HasSubstr("host key"));
  EXPECT_THAT(before_error_log(r.out), Not(HasSubstr("host key")));
  EXPECT_THAT(error_log_section(r.out), HasSubstr("host key"));
  expect_hidden(r, kPassword);
  EXPECT_TRUE(shell.plink_pids().empty());
}

// A command that never answers is killed at -C with its tree; the real
// plink behind the bridge must end with it, not talk on to the server.
TEST(RemoteShell, HangingCommandIsKilledAtTheTimeOutWithItsPlink) {
  e2e::Workspace ws("Remote_HangingCommand");
  e2e::Controller& c1 = ws.controller("c1");
  c1.hang("uptime");
  RemoteShell shell(ws, "c1");
  START_REMOTE_SHELL(shell);
  e2e::RunOptions o =
      shell.options({"-f", "c1", "-l", kLogin, "-S", std::string("pw:") + kPassword, "-c", "-F", "-C", "5", "-d"});
  e2e::RunningProgram program = e2e::start(ws, o);
  // The simulator behind sshd records the hang.
  for (int i = 0; i < 2400 && c1.hanging_pids().empty() && program.running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (c1.hanging_pids().empty()) {
    e2e::RunResult early = program.wait(60);
    FAIL() << "the hang never reached the server\n" << early.err << "\n" << early.out;
  }
  std::vector<int> plinks = shell.plink_pids();
  ASSERT_FALSE(plinks.empty());
  ASSERT_TRUE(program.wait_for_err("DEBUG: WARNING: Timed out on command: ", 120)) << program.err_so_far();
  // The server never ends that command: only the wrapper can end its plink.
  EXPECT_TRUE(all_gone(plinks, 30));
  e2e::RunResult r = program.wait(400);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= uptime\r\n"
                               "Killing process tree at PID: "));
  EXPECT_THAT(r.out, HasSubstr(" : Successfully killed process tree at root PID: "));
  // The run went on over plink.
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= nis info \r\n"));
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\r\n"));
  expect_hidden(r, kPassword);
  EXPECT_TRUE(shell.plink_pids().empty());
}

// cmd expands "%NAME%" of a defined variable even inside quotes: on a
// command line "Pw%OS%1" would reach plink as "PwWindows_NT1". From the
// password file it reaches the server as it is.
TEST(RemoteShellPassword, PercentNameInThePasswordReachesPlinkUnexpanded) {
  e2e::Workspace ws("Remote_PercentPassword");
  ws.controller("c1");
  RemoteShell shell(ws, "c1");
  START_REMOTE_SHELL(shell);
  e2e::RunOptions o = shell.options(
      {"-f", "c1", "-l", kPercentLogin, "-S", std::string("pw:") + kPercentPassword, "-i", "0", "-F"});
  o.timeout_seconds = 180;
  CommandLineWatch watch(ws, shell);
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_FALSE(r.timed_out);
  expect_no_password_on_command_lines(watch, true);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("FILEROS,\tc1,\tVALDOS7.2.3\r\n"));
  EXPECT_THAT(shell.server_log(), HasSubstr(std::string("Accepted password for ") + kPercentLogin));
  expect_hidden(r, kPercentPassword);
  EXPECT_TRUE(shell.plink_pids().empty());
}

// Typed as Unicode, written to the password file in UTF-8 as plink sends
// it: the server takes the password that was typed.
TEST(RemoteShellPassword, APasswordOutsideAsciiReachesTheServerAsTyped) {
  e2e::Workspace ws("Remote_UnicodePassword");
  ws.controller("c1");
  RemoteShell shell(ws, "c1");
  START_REMOTE_SHELL(shell);
  e2e::RunOptions o = shell.options(
      {"-f", "c1", "-l", kUnicodeLogin, "-S", std::string("pw:") + kUnicodePassword, "-i", "0", "-F"});
  o.timeout_seconds = 180;
  CommandLineWatch watch(ws, shell);
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_FALSE(r.timed_out);
  expect_no_password_on_command_lines(watch, true);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("FILEROS,\tc1,\tVALDOS7.2.3\r\n"));
  EXPECT_THAT(shell.server_log(), HasSubstr(std::string("Accepted password for ") + kUnicodeLogin));
  expect_hidden(r, kUnicodePassword);
  EXPECT_TRUE(shell.plink_pids().empty());
}

// ------------------------------------------------------------- whole runs

// What the report shows of a sampler's file: the lines after its type
// banner, up to the command's closing lines.
std::string typed_text(const std::string& out, const std::string& file) {
  size_t banner = out.find(e2e::separators("\\c1\\") + file + "\r\n");
  if (banner == std::string::npos) return "";
  size_t begin = out.find('\n', banner) + 1;
  size_t end = out.find("\r\nEXE-TIME of: ", begin);
  return out.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

TEST(RemoteShell, WholeRunWithTheSamplersGivesTheSimulatorTiersReport) {
  e2e::Workspace ws("Remote_WholeRun");
  e2e::Workspace sim_ws("Remote_WholeRun_Simulator");
  sampling_controller(ws, false);
  sampling_controller(sim_ws, true);
  RemoteShell shell(ws, "c1");
  START_REMOTE_SHELL(shell);
  const std::vector<std::string> args = {"-f", "c1", "-l", kLogin, "-S", std::string("pw:") + kPassword,
                                         "-t", "1", "-F"};
  e2e::RunOptions o = shell.options(args);
  o.timeout_seconds = 500;
  e2e::RunOptions sim_o = e2e::orvex_options(args);
  sim_o.timeout_seconds = 500;
  auto began = std::chrono::steady_clock::now();
  CommandLineWatch watch(ws, shell);
  e2e::RunningProgram program = e2e::start(ws, o);
  e2e::RunResult sim = e2e::run(sim_ws, sim_o);
  e2e::RunResult r = program.wait(500);
  // The samplers' plinks too: the password stood on no command line.
  expect_no_password_on_command_lines(watch, true);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err << shell.server_commands();
  ASSERT_EQ(sim.exit_code, 0) << sim.err;

  EXPECT_THAT(r.err, Not(HasSubstr("WARNING")));
  EXPECT_THAT(r.out, HasSubstr("FILEROS,\tc1,\tVALDOS7.2.3\r\n"));
  EXPECT_EQ(outline(r.out), outline(sim.out)) << shell.server_commands();
  // The samplers' output came over plink into their files ("... >> file
  // 2> NUL" given to plink.exe), and from there into the report.
  const struct {
    const char* file;
    const char* text;
  } kSamplers[] = {{"sysstat.out", "CPU"}, {"sysstatM.out", "ANY"}, {"lun_stats.out", "/vol/vol1/lun0"},
                   {"vifstat_vif0.out", "Virtual interface (trunk) vif0"}, {"statit.out", "Elapsed: "}};
  for (const auto& sampler : kSamplers) {
    EXPECT_THAT(typed_text(r.out, sampler.file), HasSubstr(sampler.text)) << sampler.file;
  }
  size_t vif = r.out.find("Virtual interface (trunk) vif0");
  EXPECT_EQ(r.out.find("Virtual interface (trunk) vif0", vif + 1), std::string::npos);
  // A controller command's standard error reached the error log ("2>>").
  size_t error_log = r.out.find(" POSTSTATS =-=-=-=-=-= ERROR LOG");
  ASSERT_NE(error_log, std::string::npos);
  EXPECT_THAT(r.out.substr(error_log), HasSubstr("rdfile: Unable to open /etc/nsswitch.conf"));
  expect_hidden(r, kPassword);
  EXPECT_TRUE(all_gone(shell.plink_pids(), 30));

  int commands = count_lines_starting(r.out, "EXE-TIME of: ");
  RecordProperty("foreground_commands", commands);
  RecordProperty("run_seconds", static_cast<int>(seconds));
  printf("whole -t 1 run over plink: %d foreground commands, %.0f s\n", commands, seconds);
}

// Ctrl-C in the sampling period ends the samplers' bridges (kill by module
// name); their plinks must go with them, and the poststats still run over
// plink. The handler ends every plink.exe on the host: a prefix of its own.
TEST(RemoteShell, CtrlCDuringARunOverPlink) {
  e2e::Workspace ws("Remote_CtrlC");
  sampling_controller(ws, false);
  // Real-time sampling on the server: the samplers still talk when Ctrl-C comes.
  RemoteShell shell(ws, "c1", true, "1");
  START_REMOTE_SHELL(shell);
  e2e::RunOptions o = shell.interruptible_options(
      {"-f", "c1", "-l", kLogin, "-S", std::string("pw:") + kPassword, "-p", "-t", "5", "-F", "-d"},
      "remote-ctrl-c");
  o.timeout_seconds = 500;
  e2e::RunningProgram program = e2e::start(ws, o);
  ASSERT_TRUE(program.wait_for_err("DEBUG: Main thread sleeping", 300)) << program.err_so_far();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::vector<int> samplers = shell.plink_pids();
  ASSERT_FALSE(samplers.empty());
  program.interrupt();
  e2e::RunResult r = program.wait(300);
  ASSERT_FALSE(r.timed_out);

  EXPECT_THAT(r.err, HasSubstr("Caught signal; quitting...\r\nKilling background processes...\r\n"
                               "Woke between prestats and poststats- attempting poststats\r\n"));
  EXPECT_THAT(r.err, ::testing::EndsWith("Done!\r\n"));
  EXPECT_TRUE(all_gone(samplers, 30));
  std::string out = r.out;
  size_t poststats = out.find("=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c1");
  size_t error_log = out.find(" POSTSTATS =-=-=-=-=-= ERROR LOG");
  ASSERT_NE(poststats, std::string::npos);
  ASSERT_NE(error_log, std::string::npos);
  EXPECT_LT(poststats, error_log);
  // A poststats command answered over plink after the kill.
  EXPECT_THAT(out.substr(poststats), HasSubstr("c1: "));
  EXPECT_THAT(out, HasSubstr(" : Orvex caught signal; quitting... \r\n"));
  expect_hidden(r, kPassword);
  EXPECT_TRUE(all_gone(shell.plink_pids(), 30));
}

}  // namespace
