// Ctrl-C at any moment of a prestats phase: the command in flight ends with
// its whole tree before the handler writes, so the error-log section holds
// the log and nothing but the log, and no client outlives the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "harness.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What the interrupted command would have answered, had it finished.
const char kInFlightAnswer[] = "LINK-STATS-OF-THE-INTERRUPTED-COMMAND";

struct Moment {
  const char* name;
  // Ctrl-C inside a slow link_stats command, or this long after prestats begins.
  bool inside_slow_command;
  int delay_ms;
};

void PrintTo(const Moment& m, std::ostream* os) { *os << m.name; }

// True once a run's error log below the folder records the line.
bool logged(const std::string& folder, const std::string& line) {
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->path().filename() == "error.log" &&
        e2e::read_all(it->path()).find(line) != std::string::npos) {
      return true;
    }
  }
  return false;
}

class InterruptedPrestatsTest : public ::testing::TestWithParam<Moment> {};

TEST_P(InterruptedPrestatsTest, ErrorLogSectionHoldsTheLogAloneAndNoClientIsLeft) {
  const Moment& m = GetParam();
  e2e::Workspace ws(std::string("InterruptedPrestats_") + m.name);
  e2e::Controller& c1 = ws.controller("c1");
  c1.set_answer("fcstat link_stats", std::string(kInFlightAnswer) + "\n");
  // Every file the prestats read is there: no command writes into the log,
  // so any unstamped line under its banner is a command's stray output.
  for (const char* file : {"cifsconfig.cfg", "cifsconfig_setup.cfg", "cifsconfig_share.cfg",
                           "dgateways", "exports", "fennmark.conf", "hosts", "hosts.equiv",
                           "lclgroups.cfg", "nsswitch.conf", "rc", "registry", "serialnum",
                           "usermap.cfg"}) {
    c1.write_etc(file, std::string("# ") + file + "\n");
  }
  // 30 s at the simulator's time scale: the Ctrl-C comes long before it ends.
  if (m.inside_slow_command) c1.slow("fcstat link_stats", 3000);
  // The prestats' last command as slow: a moment seconds in falls into the
  // prestats on a host that runs them all in less (natively, in about one).
  c1.slow("stats start*", 3000);
  e2e::RunOptions o;
  o.args = {"-f", "c1", "-t", "1"};
  const std::string temp_root =
      e2e::isolate_run(o, std::string("ctrl-c-prestats-") + m.name).temp_root;

  e2e::RunningProgram program = e2e::start(ws, o);
  ASSERT_TRUE(program.wait_for_err("Prestats on c1", 120)) << program.err_so_far();
  if (m.inside_slow_command) {
    bool started = false;
    for (int i = 0; i < 1200 && program.running() && !started; ++i) {
      started = logged(temp_root, "fcstat link_stats");
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(started) << program.err_so_far();
  }
  // In the slow command, time for its client to be on its way too.
  std::this_thread::sleep_for(std::chrono::milliseconds(m.delay_ms));
  ASSERT_TRUE(program.running());
  program.interrupt();
  e2e::RunResult r = program.wait(180);
  ASSERT_FALSE(r.timed_out);

  // The moment fell into prestats; the log was never refused.
  EXPECT_THAT(r.out, Not(HasSubstr("BEGIN POSTSTATS")));
  EXPECT_EQ(e2e::handler_lines(r.err), e2e::kHandlerLines) << r.err;

  const std::string banner = "=-=-=-=-=-= CONFIG ";
  std::size_t section = r.out.rfind(banner);
  ASSERT_NE(section, std::string::npos) << r.out;
  std::vector<std::string> log = e2e::lines(r.out.substr(section));
  ASSERT_GE(log.size(), 3u) << r.out.substr(section);
  // Every line under the banner is one of the log's own, stamped lines.
  const std::regex stamped(R"(^[A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2} GMT \d{4} : .*)");
  for (std::size_t i = 1; i < log.size(); ++i) {
    EXPECT_TRUE(std::regex_match(log[i], stamped)) << "line " << i << ": " << log[i];
  }
  const std::string text = r.out.substr(section);
  EXPECT_THAT(text, HasSubstr(" : === BEGIN PRESTATS FOR ITERATION 1 AT "));
  EXPECT_THAT(text, HasSubstr(" : Orvex caught signal; quitting... \r\n"));
  EXPECT_THAT(text, Not(HasSubstr(kInFlightAnswer)));
  EXPECT_THAT(log.back(), HasSubstr(std::string(" : ") + e2e::tier().foreground_start +
                                    e2e::tier().type_command));

  EXPECT_EQ(e2e::processes_left(ws), std::vector<std::string>{});
  EXPECT_EQ(e2e::entries_of(temp_root), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Moments, InterruptedPrestatsTest,
                         ::testing::Values(Moment{"InsideASlowCommand", true, 1000},
                                           Moment{"AsPrestatsBegins", false, 0},
                                           Moment{"OneSecondIn", false, 1000},
                                           Moment{"ThreeSecondsIn", false, 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
