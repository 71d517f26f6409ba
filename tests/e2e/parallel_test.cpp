// Controllers collected in lanes (--parallel=N): the report and standard
// error are the sequential run's once times, stamps and temp paths are
// masked; Ctrl-C, a hung command and an unreachable controller end a run
// in lanes as they end it one by one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What may differ between two runs of the same controllers: every number
// (clocks, and the simulator's counters, which grow with the time the
// controller has run) and a lane's scratch-file names.
std::string masked_report(const std::string& text) {
  static const std::regex number("[0-9]+");
  static const std::regex lane(e2e::tier().wine ? "\\\\lane[0-9]+\\." : "/lane[0-9]+\\.");
  static const std::regex word(" --parallel=[0-9]+");
  std::string out = std::regex_replace(text, word, "");
  out = std::regex_replace(out, lane, std::string(1, e2e::tier().separator));
  out = std::regex_replace(out, number, "N");
  // A start the host refused once and that worked when tried again is
  // logged; how often that happens depends on the host's load.
  std::string kept;
  for (const std::string& line : e2e::lines(out)) {
    if (line.find("Failed to create process to execute command") == std::string::npos &&
        line.find("as an internal or external command") == std::string::npos) {
      kept += line + "\n";
    }
  }
  return kept;
}

// The first differing line of two texts, for a readable failure.
std::string first_difference(const std::string& a, const std::string& b) {
  std::vector<std::string> la = e2e::lines(a), lb = e2e::lines(b);
  for (std::size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    std::string x = i < la.size() ? la[i] : "<none>", y = i < lb.size() ? lb[i] : "<none>";
    if (x != y) return "line " + std::to_string(i + 1) + ":\n  one by one: " + x + "\n  in lanes:   " + y;
  }
  return "";
}

// Every process of the workspace's runs is gone, one per line if not.
std::string left_running(const e2e::Workspace& ws) {
  std::string text;
  for (const std::string& line : e2e::processes_left(ws)) text += line + "\n";
  return text;
}

// Eight controllers of three releases: tanvels, interfaces, licences, one
// in all-objects stats mode.
std::string fleet(e2e::Workspace& ws) {
  const char* releases[] = {"Quendal Release 7.2.3: Mon Jan  5 2009",
                            "Quendal Release 7.1.2: Tue Mar  3 2009",
                            "Quendal Release 6.5.6: Wed Jun  4 2008"};
  std::string list;
  for (int i = 1; i <= 8; ++i) {
    std::string name = "pc" + std::to_string(i);
    e2e::Controller& c = ws.controller(name);
    c.set_release(releases[i == 1 ? 0 : 1 + i % 2]);
    if (i % 3 == 0) {
      c.set_licences({"nfs", "cifs", "iscsi", "tanvel"});
      c.set_tanvels({{"tv" + std::to_string(i), "/vol/vol1/tv" + std::to_string(i)}});
    }
    if (i % 2 == 0) c.set_vifs({"vif0", "e0b"});
    list += (list.empty() ? "" : ",") + name;
  }
  return list;
}

e2e::RunOptions with_lanes(std::vector<std::string> args, int lanes) {
  if (lanes > 1) args.push_back("--parallel=" + std::to_string(lanes));
  e2e::RunOptions o = e2e::orvex_options(args);
  // Eight whole snapshots one after another take minutes on a busy host.
  o.timeout_seconds = 600;
  return o;
}

// Each run on controllers of its own: a run leaves the simulator's state
// (counters reset, instances) behind.
TEST(Parallel, EightControllersInFourLanesGiveTheSequentialReport) {
  e2e::Workspace ws("Parallel_SameReport");
  e2e::Workspace ws_lanes("Parallel_SameReport_Lanes");
  std::string list = fleet(ws);
  fleet(ws_lanes);
  std::vector<std::string> args = {"-f", list, "-F", "-t", "0", "-I"};
  e2e::RunResult one = e2e::run(ws, with_lanes(args, 1));
  ASSERT_EQ(one.exit_code, 0) << one.err;
  e2e::RunResult four = e2e::run(ws_lanes, with_lanes(args, 4));
  ASSERT_EQ(four.exit_code, 0) << four.err;

  std::string a = masked_report(one.out), b = masked_report(four.out);
  ws.write_file("one-by-one.masked", a);
  ws_lanes.write_file("in-lanes.masked", b);
  EXPECT_TRUE(a == b) << first_difference(a, b);
  EXPECT_THAT(four.out, HasSubstr("=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= pc3:[TL]:tv3\r\n"));
  // Standard error: the same lines, a controller's together, in table order,
  // after the word's own line.
  const std::string said = "Collecting up to 4 controllers at once...\r\n";
  ASSERT_THAT(four.err, HasSubstr(said));
  std::string rest = four.err;
  rest.erase(rest.find(said), said.size());
  EXPECT_TRUE(masked_report(one.err) == masked_report(rest))
      << first_difference(masked_report(one.err), masked_report(rest));
  EXPECT_EQ(left_running(ws_lanes), "");
}

TEST(Parallel, AHungCommandDelaysOnlyItsOwnLane) {
  e2e::Workspace ws("Parallel_Hung");
  std::string list = fleet(ws);
  ws.controller("pc2").hang("aggr show_space");
  std::vector<std::string> args = {"-f", list, "-F", "-t", "0", "-I", "-C", "20"};
  auto started = std::chrono::steady_clock::now();
  e2e::RunResult r = e2e::run(ws, with_lanes(args, 4));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Killing process tree at PID: "));
  for (int i = 1; i <= 8; ++i) {
    EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= pc" + std::to_string(i) + "\r\n"));
  }
  // The kill lands in pc2's section, between its own banners.
  std::size_t kill = r.out.find("Killing process tree at PID: ");
  EXPECT_GT(kill, r.out.find("=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= pc2\r\n"));
  EXPECT_LT(kill, r.out.find("=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= pc2\r\n"));
  EXPECT_EQ(left_running(ws), "");
  std::cout << "eight controllers in four lanes with one hung command: " << seconds << " s\n";
}

TEST(Parallel, AnUnreachableControllerEndsTheRunAsItDoesOneByOne) {
  e2e::Workspace ws("Parallel_Unreachable");
  std::string list = fleet(ws);
  // pc5 has no folder: the simulator cannot reach it.
  std::filesystem::remove_all(ws.controller("pc5").path());
  e2e::Workspace ws_lanes("Parallel_Unreachable_Lanes");
  fleet(ws_lanes);
  std::filesystem::remove_all(ws_lanes.controller("pc5").path());
  // While the main thread waits for a slow pc4, pc6's lane hangs: the end
  // must take its client and interpreter. One by one, pc6 is never reached.
  for (e2e::Workspace* w : {&ws, &ws_lanes}) {
    w->controller("pc4").slow("version", 500);
    w->controller("pc6").hang("help");
  }
  std::vector<std::string> args = {"-f", list, "-F", "-t", "0", "-I"};
  e2e::RunResult one = e2e::run(ws, with_lanes(args, 1));
  e2e::RunResult four = e2e::run(ws_lanes, with_lanes(args, 4));
  EXPECT_NE(one.exit_code, 0);
  EXPECT_EQ(four.exit_code, one.exit_code);
  EXPECT_THAT(four.err, HasSubstr("RSH to filer pc5 fails! Quitting.\r\n"));
  std::string a = masked_report(one.out), b = masked_report(four.out);
  EXPECT_TRUE(a == b) << first_difference(a, b);
  EXPECT_THAT(four.out, Not(HasSubstr("FILEROS,\tpc6")));
  EXPECT_EQ(left_running(ws), "");
  EXPECT_EQ(left_running(ws_lanes), "");
  EXPECT_FALSE(ws_lanes.controller("pc6").hanging_pids().empty()) << "pc6 never hung";
}

// Ctrl-C once pc2's client hangs: every lane stops, what each wrote is in
// the report in table order, then the error log; a second Ctrl-C is
// harmless.
struct InterruptCase {
  const char* name;
  const char* hung_command;
  const char* phase;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class ParallelInterruptTest : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(ParallelInterruptTest, LanesStopAndTheirTextComesInTableOrder) {
  const InterruptCase& c = GetParam();
  e2e::Workspace ws(std::string("Parallel_Interrupt_") + c.name);
  std::string list = fleet(ws);
  e2e::Controller& pc2 = ws.controller("pc2");
  pc2.hang(c.hung_command);
  e2e::RunOptions o;
  o.args = {"-f", list, "-F", "-t", "0", "-I", "--parallel=4"};
  e2e::isolate_run(o, std::string("parallel-") + c.name);
  e2e::RunningProgram program = e2e::start(ws, o);
  bool hung = false;
  for (int i = 0; i < 1800 && program.running() && !hung; ++i) {
    hung = !pc2.hanging_pids().empty();
    if (!hung) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(hung) << program.err_so_far();
  // Let the other lanes get on with their controllers.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  program.interrupt();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  program.interrupt();
  e2e::RunResult r = program.wait(180);
  ASSERT_FALSE(r.timed_out);

  // From the handler's first line on, standard error is the handler's alone.
  EXPECT_EQ(e2e::handler_lines(r.err), e2e::kHandlerLines) << r.err;
  EXPECT_THAT(r.err.substr(0, r.err.size() - e2e::handler_lines(r.err).size()),
              HasSubstr("Checking filer pc2\r\n"));
  // Sections in table order, each controller's BEGIN before the next one's.
  std::size_t last = 0;
  for (int i = 1; i <= 8; ++i) {
    std::size_t begin = r.out.find(std::string("=-=-=-=-=-= BEGIN ") + c.phase +
                                   " =-=-=-=-=-= pc" + std::to_string(i) + "\r\n");
    if (begin == std::string::npos) continue;
    EXPECT_GT(begin, last) << "pc" << i;
    last = begin;
  }
  EXPECT_NE(r.out.find(std::string("=-=-=-=-=-= BEGIN ") + c.phase + " =-=-=-=-=-= pc2\r\n"),
            std::string::npos);
  // pc2 never ended its phase; the error log comes after everything lanes wrote.
  EXPECT_EQ(r.out.find(std::string("=-=-=-=-=-= END ") + c.phase + " =-=-=-=-=-= pc2\r\n"),
            std::string::npos);
  std::size_t log = r.out.rfind(" =-=-=-=-=-= ERROR LOG\r\n");
  ASSERT_NE(log, std::string::npos);
  EXPECT_GT(log, last);
  const std::string tail = r.out.substr(log);
  for (const char* after : {"EXE-TIME", "=-=-=-=-=-= END", "=-=-=-=-=-= BEGIN", "Execution Statistics"}) {
    EXPECT_EQ(tail.find(after), std::string::npos) << after;
  }
  EXPECT_NE(tail.find(" : Orvex caught signal; quitting... \r\n"), std::string::npos);
  EXPECT_EQ(left_running(ws), "");
}

INSTANTIATE_TEST_SUITE_P(Phases, ParallelInterruptTest,
                         ::testing::Values(InterruptCase{"Prestats", "ifconfig -a", "PRESTATS"},
                                           InterruptCase{"Poststats", "aggr show_space", "POSTSTATS"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
