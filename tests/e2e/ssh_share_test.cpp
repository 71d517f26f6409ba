// --ssh_share: a controller's foreground commands over one held plink
// connection. Over the simulator no connection is ever shared (the
// fallback); over the real plink and OpenSSH the holder carries them, and
// whatever becomes of it, the report is the one a run without sharing gives
// and no plink outlives the run.
//
// PuTTY finds an upstream by login and host name, whatever the server
// behind it: every test here names its controller differently, so that
// tests side by side never share each other's connections.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <thread>

#include "harness.h"
#include "orvex_options.h"
#include "remote_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace remote;

constexpr const char kShareWord[] = "--ssh_share";
constexpr const char kSharingOn[] = "Sharing one SSH connection per controller for its commands...\r\n";

long count_of(const std::string& text, const std::string& what) {
  long n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The report with every figure as N (times, stamps, counters, process
// ids), without the command line that named the word and without the
// error log's lines about the holder: what must read the same with sharing
// and without.
std::vector<std::string> comparable(const std::string& out) {
  static const std::regex kFigures("[0-9]+");
  std::vector<std::string> kept;
  for (const std::string& line : e2e::lines(out)) {
    if (line.find("SSH connection") != std::string::npos) continue;
    if (line.rfind("COMMAND_LINE,", 0) == 0) continue;
    // A start the loaded host refused for a moment, and tried again: the
    // retry's log line, and Wine's cmd saying it could not start the client.
    if (line.find("Failed to create process to execute command") != std::string::npos) continue;
    if (line.find("as an internal or external command") != std::string::npos) continue;
    kept.push_back(std::regex_replace(line, kFigures, "N"));
  }
  return kept;
}

// Where two reports part, for a readable failure; empty when they read the same.
std::string difference(const std::string& shared, const std::string& plain) {
  const std::vector<std::string> a = comparable(shared);
  const std::vector<std::string> b = comparable(plain);
  for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
    const std::string left = i < a.size() ? a[i] : "(end)";
    const std::string right = i < b.size() ? b[i] : "(end)";
    if (left != right) return "line " + std::to_string(i) + ": shared '" + left + "', unshared '" + right + "'";
  }
  return "";
}

std::vector<std::string> with_word(std::vector<std::string> args) {
  args.push_back(kShareWord);
  return args;
}

// ------------------------------------------------------------- simulator

// The simulator's plink never finds an upstream: each holder is ended, the
// error log says why once a controller, and every command connects on its
// own; one by one and in lanes.
TEST(SshShareSimulator, NoUpstreamMeansEveryCommandConnectsOnItsOwn) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {{"OneByOne", {"-f", "c1,c2", "-S", "pw:", "-c", "-F"}},
               {"Lanes", {"-f", "c1,c2", "-S", "pw:", "-c", "-F", "--parallel=2"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Workspace ws(std::string("SshShare_Sim_NoUpstream_") + c.name);
    ws.controller("c1");
    ws.controller("c2");
    e2e::RunResult plain = e2e::run(ws, e2e::orvex_options(c.args));
    e2e::RunResult r = e2e::run(ws, e2e::orvex_options(with_word(c.args)));
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr(kSharingOn));
    EXPECT_EQ(count_of(r.out, "its commands connect one by one"), 2) << r.out;
    EXPECT_EQ(count_of(r.err, "its commands connect one by one"), 2) << r.err;
    for (const char* host : {"c1", "c2"}) {
      EXPECT_THAT(r.out, HasSubstr(std::string("WARNING: ") + host +
                                   ": no shared SSH connection exists after the holder's start"));
    }
    EXPECT_EQ(difference(r.out, plain.out), "");
    EXPECT_THAT(e2e::processes_left(ws), IsEmpty());
  }
}

// ------------------------------------------------------------- real plink

std::vector<std::string> login_args(const std::string& host, std::vector<std::string> more) {
  std::vector<std::string> args = {"-f", host, "-l", kLogin, "-S", std::string("pw:") + kPassword};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The Linux plinks of this client home whose command line holds the text.
std::vector<int> plinks_with(const RemoteShell& shell, const std::string& text) {
  std::vector<int> found;
  for (int pid : shell.plink_pids()) {
    std::string raw = e2e::read_all("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(raw.begin(), raw.end(), '\0', ' ');
    if (raw.find(text) != std::string::npos) found.push_back(pid);
  }
  return found;
}

// Those that hold a connection.
std::vector<int> holders(const RemoteShell& shell) { return plinks_with(shell, " -N "); }

long accepted_logins(const RemoteShell& shell) {
  return count_of(shell.server_log(), std::string("Accepted password for ") + kLogin);
}

void expect_complete(const e2e::RunResult& r) {
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(" POSTSTATS =-=-=-=-=-= ERROR LOG\r\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("FATAL ERROR")));
}

// One connection for the check, one for the holder; every other
// foreground command goes over the holder's.
TEST(RemoteShellShare, ConfigRunGivesTheUnsharedReportOverOneConnection) {
  e2e::Workspace ws("Remote_Share_Config");
  ws.controller("shc1");
  RemoteShell shell(ws, "shc1");
  START_REMOTE_SHELL(shell);
  const std::vector<std::string> args = login_args("shc1", {"-c", "-F"});
  e2e::RunResult plain = e2e::run(ws, shell.options(args));
  expect_complete(plain);
  const long before = accepted_logins(shell);
  ASSERT_GT(before, 20) << "each unshared command makes its own connection";

  e2e::RunResult r = e2e::run(ws, shell.options(with_word(args)));
  expect_complete(r);
  EXPECT_THAT(r.err, HasSubstr(kSharingOn));
  EXPECT_THAT(r.out, HasSubstr(e2e::tier_names(" : shc1: sharing one SSH connection for its commands: plink.exe -share -N ")));
  EXPECT_THAT(r.out, Not(HasSubstr("connect one by one")));
  EXPECT_EQ(accepted_logins(shell) - before, 2) << shell.server_log();
  EXPECT_EQ(difference(r.out, plain.out), "");
  EXPECT_THAT(r.out, Not(HasSubstr(kPassword)));
  EXPECT_TRUE(all_gone(shell.plink_pids(), 30));
}

// The samplers keep connections of their own; the report is the unshared
// run's, beside it in the same moment on a server of its own.
TEST(RemoteShellShare, SamplingRunGivesTheUnsharedReport) {
  e2e::Workspace ws("Remote_Share_Sampling");
  e2e::Workspace plain_ws("Remote_Share_Sampling_Plain");
  sampling_controller(ws, false, "sht1");
  sampling_controller(plain_ws, false, "shu1");
  RemoteShell shell(ws, "sht1");
  START_REMOTE_SHELL(shell);
  RemoteShell plain_shell(plain_ws, "shu1");
  ASSERT_TRUE(plain_shell.started()) << plain_shell.start_output();
  e2e::RunOptions o = shell.options(with_word(login_args("sht1", {"-t", "1", "-F"})));
  e2e::RunOptions plain_o = plain_shell.options(login_args("shu1", {"-t", "1", "-F"}));
  o.timeout_seconds = plain_o.timeout_seconds = 500;
  e2e::RunningProgram program = e2e::start(ws, o);
  e2e::RunResult plain = e2e::run(plain_ws, plain_o);
  e2e::RunResult r = program.wait(500);
  expect_complete(plain);
  expect_complete(r);
  EXPECT_THAT(r.out, HasSubstr(" : sht1: sharing one SSH connection"));
  EXPECT_THAT(r.out, Not(HasSubstr("connect one by one")));
  // The controllers' names differ, and so do their own sampler figures.
  auto same_name = [](std::string text) { return std::regex_replace(text, std::regex("shu1"), "sht1"); };
  EXPECT_EQ(outline(r.out), outline(same_name(plain.out)));
  EXPECT_EQ(count_lines_starting(r.out, "EXE-TIME of: "), count_lines_starting(plain.out, "EXE-TIME of: "));
  EXPECT_TRUE(all_gone(shell.plink_pids(), 30));
}

// The holder ended by someone else in the middle of a prestats command:
// that command runs again on its own (plink's message about the cut-off
// connection goes to the error log), the rest follow unshared, and the
// report holds every command's answer once.
TEST(RemoteShellShare, AHolderEndedInPrestatsLeavesACompleteReport) {
  e2e::Workspace ws("Remote_Share_HolderEnded");
  // The simulator answers only once the wait is over: nothing of it is on
  // its way when the connection goes.
  ws.controller("shd1").slow("options", 800);
  RemoteShell shell(ws, "shd1");
  START_REMOTE_SHELL(shell);
  const std::vector<std::string> args = login_args("shd1", {"-c", "-F"});
  e2e::RunResult plain = e2e::run(ws, shell.options(args));
  expect_complete(plain);

  e2e::RunningProgram program = e2e::start(ws, shell.options(with_word(args)));
  bool in_options = false;
  for (int i = 0; i < 2000 && !in_options && program.running(); ++i) {
    in_options = !plinks_with(shell, " -share -ssh ").empty() &&
                 !plinks_with(shell, " options ").empty();
    if (!in_options) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(in_options) << program.err_so_far();
  // Its plink has reached the upstream by now; ended before that, it would
  // make a connection of its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  std::vector<int> held = holders(shell);
  ASSERT_EQ(held.size(), 1u);
  kill(held[0], SIGTERM);
  e2e::RunResult r = program.wait(400);
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count_of(r.out, "WARNING: shd1: the shared SSH connection went away"), 1) << r.out;
  // plink's own line, LF-ended as plink wrote it, in the report as the tier reads it.
  const std::string cut_off = std::string("FATAL ERROR: Remote side unexpectedly closed network connection") +
                              (e2e::tier().lf_lines ? "\r\n" : "\n");
  EXPECT_EQ(count_of(r.out, cut_off), 1);
  std::string without_cut_off = r.out;
  without_cut_off.erase(without_cut_off.find(cut_off), cut_off.size());
  EXPECT_EQ(difference(without_cut_off, plain.out), "");
  EXPECT_EQ(count_of(r.out, "\r\nEXE-TIME of: options : "), 1);
  EXPECT_TRUE(all_gone(shell.plink_pids(), 30));
}

// One channel a connection: the holder opens none, so each command's is
// the only one on it.
TEST(RemoteShellShare, OneSessionAConnectionStillGivesTheWholeReport) {
  e2e::Workspace ws("Remote_Share_MaxSessions");
  ws.controller("shm1");
  RemoteShell shell(ws, "shm1", true, "0.01", 1);
  START_REMOTE_SHELL(shell);
  const std::vector<std::string> args = login_args("shm1", {"-c", "-F"});
  e2e::RunResult plain = e2e::run(ws, shell.options(args));
  expect_complete(plain);
  e2e::RunResult r = e2e::run(ws, shell.options(with_word(args)));
  expect_complete(r);
  EXPECT_EQ(difference(r.out, plain.out), "");
  EXPECT_TRUE(all_gone(shell.plink_pids(), 30));
}

// Ctrl-C in prestats: the handler ends the holder with the rest, and no
// plink is left. The handler ends every plink.exe on the host: a prefix
// of its own.
TEST(RemoteShellShare, CtrlCInPrestatsLeavesNoPlink) {
  e2e::Workspace ws("Remote_Share_CtrlC");
  ws.controller("shi1");
  RemoteShell shell(ws, "shi1");
  START_REMOTE_SHELL(shell);
  e2e::RunOptions o = shell.interruptible_options(with_word(login_args("shi1", {"-c", "-F"})),
                                                  "remote-share-ctrl-c");
  o.timeout_seconds = 300;
  e2e::RunningProgram program = e2e::start(ws, o);
  ASSERT_TRUE(program.wait_for_err("Prestats on shi1", 200)) << program.err_so_far();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(holders(shell).size(), 1u);
  program.interrupt();
  e2e::RunResult r = program.wait(300);
  ASSERT_FALSE(r.timed_out);
  EXPECT_THAT(r.err, HasSubstr("Caught signal; quitting...\r\n"));
  EXPECT_THAT(r.err, ::testing::EndsWith("Done!\r\n"));
  EXPECT_TRUE(all_gone(shell.plink_pids(), 30));
  EXPECT_THAT(e2e::processes_left(ws), IsEmpty());
}

}  // namespace
