// Ctrl-C at every phase: from the moment the handler starts, the main thread
// writes nothing more, and the report ends with the error-log section.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "harness.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

struct PhaseCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(e2e::Controller&)> setup;
  // Ctrl-C comes once a client hangs in c1, or once standard error holds this.
  std::string err_mark;
};

void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }

bool ready(e2e::RunningProgram& program, e2e::Controller& c1, const std::string& err_mark) {
  for (int i = 0; i < 1200 && program.running(); ++i) {
    if (err_mark.empty() ? !c1.hanging_pids().empty()
                         : program.err_so_far().find(err_mark) != std::string::npos) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Every process of the workspace's runs is gone, one per line if not.
std::string left_running(const e2e::Workspace& ws) {
  std::string text;
  for (const std::string& line : e2e::processes_left(ws)) text += line + "\n";
  return text;
}

class InterruptedPhaseTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(InterruptedPhaseTest, ReportEndsWithTheErrorLogSection) {
  const PhaseCase& c = GetParam();
  e2e::Workspace ws(std::string("InterruptedPhase_") + c.name);
  e2e::Controller& c1 = ws.controller("c1");
  c.setup(c1);
  // Started directly (no batch file in between) so that Ctrl-C reaches it.
  e2e::RunOptions o;
  o.args = c.args;
  const std::string temp_root = e2e::isolate_run(o, std::string("ctrl-c-") + c.name).temp_root;
  e2e::RunningProgram program = e2e::start(ws, o);
  ASSERT_TRUE(ready(program, c1, c.err_mark)) << program.err_so_far();
  program.interrupt();
  e2e::RunResult r = program.wait(180);
  ASSERT_FALSE(r.timed_out);

  // From the handler's first line on, standard error is the handler's alone.
  EXPECT_EQ(e2e::handler_lines(r.err), e2e::kHandlerLines) << r.err;

  const std::string banner = "=-=-=-=-=-= CONFIG ";
  std::size_t section = r.out.rfind(banner);
  ASSERT_NE(section, std::string::npos);
  const std::string log = r.out.substr(section);
  EXPECT_THAT(log.substr(0, log.find("\r\n")), EndsWith(" POSTSTATS =-=-=-=-=-= ERROR LOG"));
  EXPECT_NE(log.find(" : Orvex caught signal; quitting... \r\n"), std::string::npos);
  for (const char* after : {"EXE-TIME", "ORVEX_EPOCH", "Execution Statistics", "=-=-=-=-=-= END",
                            "=-=-=-=-=-= BEGIN", "=-=-=-=-=-= PERF"}) {
    EXPECT_EQ(log.find(after), std::string::npos) << after;
  }
  // The last line is the log's own record of the command that copies it.
  std::vector<std::string> lines = e2e::lines(r.out);
  ASSERT_FALSE(lines.empty());
  const e2e::Tier& tier = e2e::tier();
  EXPECT_NE(lines.back().find(std::string(" : ") + tier.foreground_start + tier.type_command),
            std::string::npos)
      << lines.back();
  EXPECT_THAT(lines.back(), EndsWith(std::string("error.log") + tier.foreground_end + " "));
  EXPECT_EQ(e2e::entries_of(temp_root), std::vector<std::string>{});
  EXPECT_EQ(left_running(ws), "");
}

void nothing(e2e::Controller&) {}

INSTANTIATE_TEST_SUITE_P(
    Phases, InterruptedPhaseTest,
    ::testing::Values(
        PhaseCase{"Probe", {"-f", "c1", "-F", "-t", "0", "-I"},
                  [](e2e::Controller& c) { c.hang("version"); }, ""},
        PhaseCase{"LicenceCapture", {"-f", "c1", "-F", "-t", "0", "-I"},
                  [](e2e::Controller& c) { c.hang("license"); }, ""},
        PhaseCase{"PrestatsCommand", {"-f", "c1", "-p", "-V", "-F", "-t", "0", "-I"},
                  [](e2e::Controller& c) { c.hang("netstat -x"); }, ""},
        PhaseCase{"TanvelCommand", {"-f", "c1", "-F", "-t", "0", "-I"},
                  [](e2e::Controller& c) {
                    c.set_licences({"nfs", "tanvel"});
                    c.set_tanvels({{"tv1", "/vol/vol1/tv1"}});
                    c.hang("tanvel run*");
                  },
                  ""},
        PhaseCase{"PoststatsCommand", {"-f", "c1", "-F", "-t", "0", "-I"},
                  [](e2e::Controller& c) { c.hang("aggr show_space"); }, ""},
        PhaseCase{"PauseBetweenIterations", {"-f", "c1", "-p", "-F", "-t", "0", "-i", "2", "-I"},
                  nothing, "Sleeping 10 seconds\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
