// Clients of a run ended by another program while the run goes on: a
// foreground command's and a sampler's, each ended by the test as Windows'
// taskkill /F ends a process (natively, as kill -KILL does). The run names both in its error log and its
// summary and ends with status 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "harness.h"
#include "orvex_options.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The process id of the first client of the controller, not in
// `skip`, whose command line holds the text; 0 when there is none yet.
int client_running(const e2e::Controller& c, const std::string& text, const std::set<int>& skip) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(c.path() + "/state", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("cmdline-", 0) != 0) continue;
    const int pid = std::stoi(name.substr(8));
    if (skip.count(pid) == 0 && e2e::read_all(entry.path()).find(text) != std::string::npos) {
      return pid;
    }
  }
  return 0;
}

// Waits for such a client and ends it alone, with status 1, as taskkill /F
// does; its pid, or 0 when none came while the run lasted.
int end_client(e2e::Workspace& ws, e2e::RunningProgram& run, const e2e::Controller& c,
               const std::string& text, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(seconds * e2e::host_time_factor());
  int pid = 0;
  while (pid == 0 && run.running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pid = client_running(c, text, {});
  }
  if (pid == 0) return 0;
  if (!e2e::tier().wine) {
    EXPECT_EQ(::kill(pid, SIGKILL), 0) << pid;
    return pid;
  }
  e2e::RunOptions kill;
  kill.program = "winetools/taskkill.exe";
  kill.args = {"/PID", std::to_string(pid), "/F"};
  e2e::RunResult ended = e2e::run(ws, kill);
  EXPECT_EQ(ended.exit_code, 0) << ended.out << ended.err;
  return pid;
}

TEST(OutsideEnd, ClientsEndedByAnotherProgramAreNamedAndTheRunEndsWithStatusOne) {
  if (e2e::tier().wine && !e2e::windows_build_has("winetools/taskkill.exe")) GTEST_SKIP() << "winetools/taskkill.exe not built";
  e2e::Workspace ws("OutsideEnd_ClientsEnded");
  e2e::Controller& c1 = ws.controller("c1");
  // vif stat samples until its client is ended; sysconfig -av answers late
  // enough to be ended while it runs.
  c1.set_vifs({"e0"});
  c1.slow("sysconfig -av", 3000);
  ws.write_file("controllers/c1/record_command_lines", "");
  e2e::RunOptions o = e2e::orvex_options({"-f", "c1", "-t", "1", "-F"});
  o.sim_time_scale = 0.01;
  e2e::RunningProgram run = e2e::start(ws, o);

  const int foreground = end_client(ws, run, c1, "sysconfig -av", 120);
  const int sampler = end_client(ws, run, c1, "vif stat e0", 120);
  e2e::RunResult r = run.wait(300);
  ASSERT_NE(foreground, 0) << "sysconfig -av never ran\n" << r.err;
  ASSERT_NE(sampler, 0) << "vif stat never ran\n" << r.err;
  SCOPED_TRACE("standard error:\n" + r.err);

  EXPECT_EQ(r.exit_code, 1);
  // The error log's section of the report says what was lost, with the line.
  EXPECT_THAT(r.out, HasSubstr(" : ERROR: Data lost: 'sysconfig -av' on c1: its client was ended (" +
                               std::string(e2e::tier().foreground_start) +
                               e2e::command_form("rsh.exe c1 -l root -n \" sysconfig -av \"") + " 2>>"));
  EXPECT_THAT(r.out, HasSubstr(" : ERROR: Data lost: sampler 'vif stat e0' on c1 ended before its "
                               "period: its client was ended (" +
                               e2e::command_form("rsh.exe c1 -l root -n \" vif stat e0 \">> ")));
  // The summary names each once, and nothing else.
  EXPECT_THAT(r.err, HasSubstr("  Data lost: 2\r\n"
                               "    'sysconfig -av' on c1: its client was ended\r\n"
                               "    sampler 'vif stat e0' on c1 ended before its period\r\n"));
  // The run still went on to its end: the other samplers and the poststats.
  EXPECT_THAT(r.out, HasSubstr("=-= Orvex Execution Statistics"));
  std::vector<std::string> left = e2e::processes_left(ws);
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
