// The closing summary: what the run met, against what was asked.
#include "app/run_summary.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvex {
namespace {

// One run as the summary sees it: what was asked, what was counted and the exact text expected.
struct SummaryCase {
  const char* name;
  bool config_only;
  int iterations_asked;
  int iterations_run;
  int failed, timed_out, excluded, workers_ended;
  // nullopt means that the report's size cannot be told because it does not go to a file; the
  // summary then says so in place of a byte count.
  std::optional<long long> bytes;
  std::vector<std::string> left_out;
  const char* text;
  // Has a default and stands last, so that cases without losses can simply leave it out.
  std::vector<std::string> losses = {};
};

void PrintTo(const SummaryCase& k, std::ostream* os) { *os << k.name; }

class RunSummaryTest : public testing::TestWithParam<SummaryCase> {};

// The whole text is compared, so a changed blank, line or order fails. The 3 controllers and 97
// seconds are the same for each case and reappear in each expected text.
TEST_P(RunSummaryTest, SaysWhatTheRunMet) {
  const SummaryCase& k = GetParam();
  RunSettings run;
  // This is the "1 minute an iteration" in the expected texts.
  run.time = 1;
  run.iterations = k.iterations_asked;
  run.config_only = k.config_only ? 1 : 0;
  RunTally tally;
  tally.iterations_run = k.iterations_run;
  tally.commands_failed = k.failed;
  tally.commands_timed_out = k.timed_out;
  tally.commands_excluded = k.excluded;
  tally.workers_ended = k.workers_ended;
  // Added in the order of the case, which is also the order in which the summary must list them.
  for (const std::string& what : k.losses) tally.losses.add(what);
  EXPECT_EQ(run_summary_text(run, tally, 3, k.left_out, 97, k.bytes), k.text);
}

// The cases cover the parts that come and go. The noun follows the iterations asked, so it is "1
// of 3 iterations" but "1 of 1 iteration". Controllers left out are counted and then named, here
// 2: c4 c7. A configuration-only run has neither the iteration count nor the line on background
// workers, though one iteration was asked. The data-lost block appears only when there are losses,
// with their number first and one indented line for each.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunSummaryTest,
    testing::Values(
        SummaryCase{"Whole", false, 2, 2, 0, 0, 0, 0, 812345LL, {},
                    "Summary: 2 of 2 iterations in 97 seconds (sampling time asked: 1 minute an "
                    "iteration)\n"
                    "  Controllers collected: 3\n"
                    "  Commands: 0 not started, 0 timed out, 0 excluded\n"
                    "  Background workers ended at the limit: 0\n"
                    "  Report: 812345 bytes\n"},
        SummaryCase{"StoppedEarlyWithTroubles", false, 3, 1, 2, 1, 4, 1, std::nullopt,
                    {"c4", "c7"},
                    "Summary: 1 of 3 iterations in 97 seconds (sampling time asked: 1 minute an "
                    "iteration)\n"
                    "  Controllers collected: 3, left out (cannot be reached): 2: c4 c7\n"
                    "  Commands: 2 not started, 1 timed out, 4 excluded\n"
                    "  Background workers ended at the limit: 1\n"
                    "  Report: not a file, size unknown\n"},
        SummaryCase{"ConfigurationOnly", true, 1, 0, 0, 0, 1, 0, 20LL, {},
                    "Summary: configuration only, in 97 seconds\n"
                    "  Controllers collected: 3\n"
                    "  Commands: 0 not started, 0 timed out, 1 excluded\n"
                    "  Report: 20 bytes\n"},
        SummaryCase{"LostData", false, 1, 1, 0, 0, 0, 0, 7000LL, {},
                    "Summary: 1 of 1 iteration in 97 seconds (sampling time asked: 1 minute an "
                    "iteration)\n"
                    "  Controllers collected: 3\n"
                    "  Commands: 0 not started, 0 timed out, 0 excluded\n"
                    "  Background workers ended at the limit: 0\n"
                    "  Data lost: 2\n"
                    "    sampler sysstat on c1 ended before its period\n"
                    "    c2 statit.out has no closing stamp\n"
                    "  Report: 7000 bytes\n",
                    {"sampler sysstat on c1 ended before its period",
                     "c2 statit.out has no closing stamp"}}),
    [](const testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvex
