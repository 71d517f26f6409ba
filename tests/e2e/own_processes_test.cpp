// A run ends what is its own and nothing else, and nothing of it outlives
// it: a Ctrl-C leaves another run and a stranger's client alone, a hard
// kill takes every child along, and the next run sweeps what it left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace fs = std::filesystem;

// The exit status a parent sees after Ctrl-C.
const int kInterrupted = e2e::tier().ctrl_c_exit;

// The lines of the report section whose banner line ends in `command`, up to
// the next banner.
std::vector<std::string> section(const std::string& out, const std::string& command) {
  std::vector<std::string> found;
  bool inside = false;
  for (const std::string& line : e2e::lines(out)) {
    const bool banner = line.find("=-=-=-=-=-= ") != std::string::npos;
    if (inside && banner) break;
    if (inside) found.push_back(line);
    if (banner && line.size() >= command.size() &&
        line.compare(line.size() - command.size(), command.size(), command) == 0) {
      inside = true;
    }
  }
  return found;
}

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// A controller whose interface sampler runs until the end of the sampling
// period: its client lives as long as the run samples.
void sampling_controller(e2e::Workspace& ws, const std::string& host) {
  ws.controller(host).set_vifs({"vif0"});
}

// Two runs on one host (one Wine prefix) and a client of nobody's run:
// Ctrl-C to one run ends its own tree only. The other run goes on to a
// whole report, as long as the same run alone gives, and the stranger's
// client is still there.
TEST(OwnProcesses, CtrlCToOneRunLeavesTheOtherRunAndStrangersAlone) {
  e2e::Workspace mine("OwnProcesses_Interrupted");
  e2e::Workspace other("OwnProcesses_Bystander");
  e2e::Workspace stranger("OwnProcesses_Stranger");
  sampling_controller(mine, "c1");
  sampling_controller(other, "c2");
  stranger.controller("c3").hang("hangcmd");

  e2e::RunOptions bystander = e2e::orvex_options({"-f", "c2", "-t", "1", "-d"});
  const e2e::IsolatedRun host = e2e::isolate_run(bystander, "own-two-runs");
  // Its counted samplers take about 17 s at this scale: room for the other
  // run to get into its sampling period and be interrupted.
  bystander.sim_time_scale = 0.3;
  const e2e::RunResult alone = e2e::run(other, bystander);
  ASSERT_EQ(alone.exit_code, 0) << alone.err;

  // Started as itself, not through a batch file, so that the Ctrl-C reaches it.
  e2e::RunOptions interrupted;
  interrupted.args = {"-f", "c1", "-t", "1", "-p", "-d"};
  e2e::use_isolation(interrupted, host);
  interrupted.sim_time_scale = 0.3;
  e2e::RunOptions client;
  client.program = e2e::tier().rsh;
  client.args = {"c3", "-l", "root", "-n", "hangcmd"};
  e2e::use_isolation(client, host);

  e2e::RunningProgram strange = e2e::start(stranger, client);
  e2e::RunningProgram second = e2e::start(other, bystander);
  e2e::RunningProgram first = e2e::start(mine, interrupted);
  ASSERT_TRUE(first.wait_for_err("DEBUG: Main thread sleeping", 120)) << first.err_so_far();
  ASSERT_TRUE(second.wait_for_err("DEBUG: Main thread sleeping", 120)) << second.err_so_far();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::vector<std::string> theirs_before = e2e::processes_left(other, 0);
  ASSERT_THAT(theirs_before, Not(IsEmpty()));
  ASSERT_TRUE(second.running()) << "the bystander ended before the Ctrl-C";
  first.interrupt();
  e2e::RunResult r = first.wait(120);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, kInterrupted);
  EXPECT_THAT(e2e::handler_lines(r.err), HasSubstr("Done!\r\n"));
  std::vector<std::string> left = e2e::processes_left(mine);
  EXPECT_THAT(left, IsEmpty());

  // The bystander's clients of that moment that were still running are
  // running still, or ended on their own: none ended by the other run.
  EXPECT_TRUE(strange.running()) << "the stranger's client was ended";
  e2e::RunResult b = second.wait(300);
  ASSERT_FALSE(b.timed_out);
  EXPECT_EQ(b.exit_code, 0) << b.err;
  for (const std::string& command : {e2e::separators("\\c2\\sysstat.out"), e2e::separators("\\c2\\vifstat_vif0.out"), std::string("= sysconfig -av")}) {
    SCOPED_TRACE(command);
    std::vector<std::string> got = section(b.out, command);
    std::vector<std::string> expected = section(alone.out, command);
    ASSERT_FALSE(expected.empty());
    // The open-ended sampler's length follows the period's; its stamps do not.
    if (std::string(command).find("vifstat") == std::string::npos) {
      EXPECT_EQ(got.size(), expected.size());
    }
    EXPECT_EQ(count_prefix(got, "Begin: "), count_prefix(expected, "Begin: "));
  }
  EXPECT_THAT(e2e::processes_left(other), IsEmpty());
  EXPECT_THAT(e2e::processes_left(stranger, 0), Not(IsEmpty()));
}

// Ended outright during its sampling period, a run takes every child along
// (samplers and their interpreters; with --ssh_share too, though the
// simulator shares no connection, so its holder has gone by then); the next
// run on the host removes the folder it left, the password file with it.
TEST(OwnProcesses, AHardKillLeavesNothingRunningAndTheNextRunSweepsItsFolder) {
  e2e::Workspace ws("OwnProcesses_HardKill");
  sampling_controller(ws, "c1");
  ws.controller("c1").set_login("root", "secret");
  e2e::RunOptions o = e2e::orvex_options(
      {"-f", "c1", "-l", "root", "-S", "pw:secret", "--ssh_share", "-t", "1", "-p", "-d"});
  const e2e::IsolatedRun host = e2e::isolate_run(o, "own-hard-kill");
  o.sim_time_scale = 0.3;
  e2e::RunningProgram program = e2e::start(ws, o);
  ASSERT_TRUE(program.wait_for_err("DEBUG: Main thread sleeping", 120)) << program.err_so_far();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::vector<std::string> before = e2e::processes_left(ws, 0);
  // orvex itself and its samplers at least.
  ASSERT_GE(before.size(), 3u);
  std::vector<std::string> folders = e2e::entries_of(host.temp_root);
  ASSERT_EQ(folders.size(), 1u);
  const std::string stale = host.temp_root + "/" + folders[0];
  ASSERT_TRUE(fs::exists(stale + "/plink.pw"));

  ASSERT_EQ(e2e::kill_outright(ws, e2e::tier().orvex), 1);
  e2e::RunResult killed = program.wait(60);
  ASSERT_FALSE(killed.timed_out);
  std::vector<std::string> left = e2e::processes_left(ws);
  EXPECT_THAT(left, IsEmpty());
  ASSERT_TRUE(fs::exists(stale));

  e2e::RunOptions next =
      e2e::orvex_options({"-f", "c1", "-l", "root", "-S", "pw:secret", "-F", "-t", "0", "-I"});
  e2e::use_isolation(next, host);
  e2e::RunResult r = e2e::run(ws, next);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Removed 1 temp folder(s) of earlier runs that ended without "
                               "clean-up in "));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_THAT(e2e::entries_of(host.temp_root), IsEmpty());
}

// Ctrl-C while lanes collect: the lanes' files close before the temp folder
// goes, so nothing of the run is left behind, on disk or running.
TEST(OwnProcesses, CtrlCDuringLanesLeavesNoTempFolderAndNoProcess) {
  e2e::Workspace ws("OwnProcesses_LanesCtrlC");
  std::string list;
  for (const char* name : {"l1", "l2", "l3", "l4"}) {
    ws.controller(name).hang("sysconfig -av");
    list += std::string(list.empty() ? "" : ",") + name;
  }
  // Started as itself, not through a batch file, so that the Ctrl-C reaches it.
  e2e::RunOptions o;
  o.args = {"-f", list, "-F", "-t", "0", "-I", "--parallel=4", "-d"};
  const e2e::IsolatedRun host = e2e::isolate_run(o, "own-lanes");
  e2e::RunningProgram program = e2e::start(ws, o);
  // Every lane waits in its hung command.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(static_cast<int>(120 * e2e::host_time_factor()));
  std::size_t hanging = 0;
  while (std::chrono::steady_clock::now() < deadline && program.running()) {
    hanging = 0;
    for (const char* name : {"l1", "l2", "l3", "l4"}) hanging += ws.controller(name).hanging_pids().size();
    if (hanging == 4) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(hanging, 4u) << program.err_so_far();
  ASSERT_EQ(e2e::entries_of(host.temp_root).size(), 1u);
  program.interrupt();
  e2e::RunResult r = program.wait(120);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, kInterrupted);
  EXPECT_THAT(e2e::handler_lines(r.err), HasSubstr("Done!\r\n"));
  EXPECT_THAT(r.out, HasSubstr(" POSTSTATS =-=-=-=-=-= ERROR LOG\r\n"));
  EXPECT_THAT(e2e::processes_left(ws), IsEmpty());
  EXPECT_THAT(e2e::entries_of(host.temp_root), IsEmpty());
}

}  // namespace
