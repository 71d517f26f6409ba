// Ctrl-C: the report still gets the interrupted iteration's poststats and
// the error log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class InterruptionTest : public ::testing::TestWithParam<bool> {};

TEST_P(InterruptionTest, CtrlCInTheSamplingPeriodCollectsThePoststats) {
  const bool quiet = GetParam();
  e2e::Workspace ws(quiet ? "Interruption_SamplingPeriodQuiet" : "Interruption_SamplingPeriod");
  ws.controller("c1");
  e2e::RunOptions o;
  // The handler ends every rsh.exe on the host: other tests' clients too.
  e2e::isolate_run(o, quiet ? "ctrl-c-quiet" : "ctrl-c");
  o.args = {"-f", "c1", "-p", "-t", "5", "-i", "2", "-d"};
  if (quiet) o.args.push_back("-q");
  e2e::RunningProgram program = e2e::start(ws, o);
  // The debug trace marks the wait in both modes.
  ASSERT_TRUE(program.wait_for_err("DEBUG: Main thread sleeping", 120)) << program.err_so_far();
  // The wait begins right after that line; give a loaded host time to get there.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  program.interrupt();
  e2e::RunResult r = program.wait(120);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, e2e::tier().ctrl_c_exit);

  if (quiet) {
    for (const char* line : {"Caught signal", "Killing background", "Woke between", "Appending", "Done!"}) {
      EXPECT_THAT(r.err, Not(HasSubstr(line)));
    }
  } else {
    EXPECT_THAT(r.err, HasSubstr("Caught signal; quitting...\r\nKilling background processes...\r\n"
                                 "Woke between prestats and poststats- attempting poststats\r\n"));
    EXPECT_THAT(r.err, HasSubstr("Appending error log...\r\n"));
    EXPECT_THAT(r.err, ::testing::EndsWith("Done!\r\n"));
  }
  std::vector<std::string> lines = e2e::lines(r.out);
  auto at = [&](const std::string& prefix) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
    }
    return -1L;
  };
  long poststats = at("=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c1");
  long end_iteration = at("=-=-=-=-=-= END Iteration 1 =-=-=-=-=-= ");
  long error_log = at("=-=-=-=-=-= CONFIG ");
  ASSERT_GE(poststats, 0);
  EXPECT_GT(end_iteration, poststats);
  EXPECT_GT(error_log, end_iteration);
  EXPECT_THAT(r.out, HasSubstr(" : Orvex caught signal; quitting... \r\n"));
  // No second iteration, no run statistics.
  EXPECT_THAT(r.out, Not(HasSubstr("BEGIN Iteration 2")));
  EXPECT_THAT(r.out, Not(HasSubstr("Execution Statistics")));
  EXPECT_THAT(e2e::processes_left(ws), ::testing::IsEmpty());
}

// The hidden word kill_tree ends the run by killing the program's own tree.
TEST(Interruption, KillTreeEndsTheRunWithItsOwnTree) {
  e2e::Workspace ws("Interruption_KillTree");
  e2e::RunOptions o;
  o.args = {"--kill_tree", "-F", "-i", "0"};
  e2e::RunResult r = e2e::run(ws, o);
  EXPECT_THAT(r.err, HasSubstr("Killing root process tree before exiting...\r\n"));
  // After the statistics, and the program ends before it could say the kill failed.
  EXPECT_THAT(r.out, ::testing::ContainsRegex("=-=-= Orvex Execution Statistics -=-=-=-=\r\n"
                                              "  Total Running Time: [0-9]+ seconds\r\n"
                                              "Killing main process tree at PID: [0-9]+\\.\\.\\.\r\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("FATAL")));
  EXPECT_THAT(r.err, Not(HasSubstr("FATAL")));
  std::vector<std::string> left = e2e::processes_left(ws);
  EXPECT_TRUE(left.empty()) << left.front();
}

INSTANTIATE_TEST_SUITE_P(Modes, InterruptionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Quiet" : "Progress"; });

}  // namespace
