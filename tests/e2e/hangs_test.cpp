// A controller that stops answering at a command of the poststats phase
// cannot hold the run: the command ends at its limit and the run goes on,
// with or without a Ctrl-C while it hangs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// When the Ctrl-C comes.
enum class CtrlC {
  none,
  in_hang,      // once a client hangs in the point's command
  in_sampling,  // during the sampling wait, so that the handler's poststats meets the hang
};

struct HangCase {
  const char* name;
  const char* pattern;  // the simulator's hang pattern
  std::vector<std::string> args;
  // The command line of the point, as the error log of the Windows build
  // quotes it.
  const char* logged;
  double limit_seconds;  // the point's limit with these options
  // The first hang is a worker's, during the sampling wait: a Ctrl-C then
  // lets the handler's poststats meet the hang again.
  bool first_hang_in_worker;
  CtrlC ctrl_c;
  // A file the controller holds before the run, so that a collection that
  // comes before the worker wrote its own still has one to copy.
  const char* seed = nullptr;
  // A pattern that starts to hang just before the Ctrl-C.
  const char* hang_at_ctrl_c = nullptr;
};

void PrintTo(const HangCase& c, std::ostream* os) { *os << c.name; }

// What the run may take beyond the point's limit, from the start of its
// poststats or from the Ctrl-C: the rest of the poststats phase and the
// clean-ups, a hang being an hour.
constexpr double kAllowanceSeconds = 45;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

bool wait_until(e2e::RunningProgram& program, const std::function<bool()>& ready, int seconds) {
  const int rounds = static_cast<int>(seconds * 10 * e2e::host_time_factor());
  for (int i = 0; i < rounds && program.running(); ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class HangTest : public ::testing::TestWithParam<HangCase> {};

TEST_P(HangTest, TheRunEndsWithinTheLimitWithItsErrorLogAndNothingLeft) {
  const HangCase& c = GetParam();
  e2e::Workspace ws(std::string("Hang_") + c.name);
  e2e::Controller& c1 = ws.controller("c1");
  c1.hang(c.pattern);
  if (c.seed != nullptr) c1.write_tree_file(c.seed, "seeded\n");
  e2e::RunOptions o;
  o.args = c.args;
  const std::string temp_root = e2e::isolate_run(o, std::string("hang-") + c.name).temp_root;

  e2e::RunningProgram program = e2e::start(ws, o);
  // The prestats and the sampling period take a few minutes at most.
  ASSERT_TRUE(wait_until(
      program,
      [&] {
        switch (c.ctrl_c) {
          case CtrlC::none: return program.err_so_far().find("Poststats on c1") != std::string::npos;
          case CtrlC::in_hang: return !c1.hanging_pids().empty();
          case CtrlC::in_sampling:
            return program.err_so_far().find("Sleep for ") != std::string::npos;
        }
        return false;
      },
      240))
      << program.err_so_far();
  if (c.ctrl_c == CtrlC::in_sampling) {
    // The wait begins right after that line.
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  if (c.hang_at_ctrl_c != nullptr) c1.hang(c.hang_at_ctrl_c);
  if (c.ctrl_c != CtrlC::none) program.interrupt();
  const Clock::time_point from = Clock::now();
  // Twice the bound: a run still going then is hung, however loaded the host.
  e2e::RunResult r = program.wait(2 * (c.limit_seconds + kAllowanceSeconds));
  const double took = seconds_since(from);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_LE(took, (c.limit_seconds + kAllowanceSeconds) * e2e::host_time_factor()) << r.err;

  // The report ends with the error-log section, after the run's statistics
  // when nothing interrupted it.
  const std::string banner = "=-=-=-=-=-= CONFIG ";
  std::size_t section = r.out.rfind(banner);
  ASSERT_NE(section, std::string::npos) << r.err;
  const std::string log = r.out.substr(section);
  EXPECT_THAT(log.substr(0, log.find("\r\n")), HasSubstr(" POSTSTATS =-=-=-=-=-= ERROR LOG"));
  EXPECT_EQ(log.find("=-=-=-=-=-= BEGIN"), std::string::npos);
  if (c.ctrl_c == CtrlC::none) {
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(log, ::testing::ContainsRegex("\r\n=-=-= Orvex Execution Statistics -=-=-=-=\r\n"
                                              "  Total Running Time: [0-9]+ seconds\r\n$"));
  } else {
    EXPECT_THAT(log, HasSubstr(" : Orvex caught signal; quitting... \r\n"));
    EXPECT_THAT(log, Not(HasSubstr("Execution Statistics")));
    EXPECT_THAT(r.err, ::testing::EndsWith("Done!\r\n"));
  }
  // The command met its limit, unless the Ctrl-C ended its client first.
  if (c.ctrl_c != CtrlC::in_hang || c.first_hang_in_worker) {
    EXPECT_THAT(log, ::testing::ContainsRegex(std::string("WARNING: Timed out on command: [^\r]*") +
                                              e2e::command_form(c.logged)))
        << log;
  }
  // Once the longest limit is spent, the handler starts no controller command.
  if (c.hang_at_ctrl_c != nullptr) {
    EXPECT_THAT(log, HasSubstr("WARNING: Not run, the interrupted run's time is up: "));
  }
  EXPECT_EQ(e2e::entries_of(temp_root), std::vector<std::string>{});
  EXPECT_EQ(e2e::processes_left(ws), std::vector<std::string>{});
}

const std::vector<std::string> kStatsArgs = {"-f", "c1", "-F", "-t", "0", "-C", "5"};
const std::vector<std::string> kProfileArgs = {"-f", "c1", "-F", "-t", "1", "-C", "5", "-P", "flat"};
const std::vector<std::string> kTraceArgs = {"-f", "c1", "-F", "-t", "1", "-C", "5", "-T", "SK 7"};

// Limits with -C 5: the command time-out, and for the copies twice that and
// ten seconds a sampling minute.
INSTANTIATE_TEST_SUITE_P(
    Points, HangTest,
    ::testing::Values(
        HangCase{"StatsStop", "stats stop*", kStatsArgs, "stats stop -I orvex_stats_", 10, false,
                 CtrlC::none},
        HangCase{"StatsStopCtrlC", "stats stop*", kStatsArgs, "stats stop -I orvex_stats_", 10,
                 false, CtrlC::in_hang},
        HangCase{"StatsStopCtrlCInSampling", "stats stop*", kStatsArgs,
                 "stats stop -I orvex_stats_", 10, false, CtrlC::in_sampling},
        HangCase{"ProfOff", "prof off", kProfileArgs, "\" prof off \"", 5, true, CtrlC::none},
        HangCase{"ProfOffCtrlC", "prof off", kProfileArgs, "\" prof off \"", 5, true,
                 CtrlC::in_hang},
        HangCase{"ProfileCopy", "rdfile /gmon*", kProfileArgs, "rdfile /gmon", 20, false,
                 CtrlC::none},
        HangCase{"ProfileCopyCtrlC", "rdfile /gmon*", kProfileArgs, "rdfile /gmon", 20, false,
                 CtrlC::in_hang},
        HangCase{"TraceStop", "trace stop", kTraceArgs, "\" trace stop \"", 5, true, CtrlC::none},
        HangCase{"TraceStopCtrlC", "trace stop", kTraceArgs, "\" trace stop \"", 5, true,
                 CtrlC::in_hang},
        HangCase{"TraceCopy", "rdfile /etc/log/sktrace*", kTraceArgs, "rdfile /etc/log/sktrace", 20,
                 false, CtrlC::none},
        HangCase{"TraceCopyCtrlC", "rdfile /etc/log/sktrace*", kTraceArgs,
                 "rdfile /etc/log/sktrace", 20, false, CtrlC::in_hang},
        HangCase{"TraceCopyCtrlCInSampling", "rdfile /etc/log/sktrace*", kTraceArgs,
                 "rdfile /etc/log/sktrace", 20, false, CtrlC::in_sampling,
                 "/etc/log/sktrace_seed"},
        // Every command of the handler's poststats hangs: together they
        // still end within the longest limit.
        HangCase{"EverythingCtrlCInSampling", "stats stop*", kStatsArgs, "", 10, false,
                 CtrlC::in_sampling, nullptr, "*"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
