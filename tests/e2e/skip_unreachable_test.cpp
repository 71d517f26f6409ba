// --skip_unreachable: a controller the probe cannot reach is left out, the
// run goes on with the others, and the exit status says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the program on host lists that name controllers the workspace does not have, then checks
// the exit status, the standard error text and the report together. The bool parameter selects the
// mode: true adds --parallel=4, false leaves it out, and the same expectations must hold for both.
// A second, plain test below covers a list in which nothing can be reached.
class SkipUnreachableTest : public ::testing::TestWithParam<bool> {};

TEST_P(SkipUnreachableTest, TheThirdOfFiveIsLeftOutAndTheOthersCollected) {
  const bool lanes = GetParam();
  e2e::Workspace ws(lanes ? "SkipUnreachable_Lanes" : "SkipUnreachable_OneByOne");
  for (const char* host : {"sk1", "sk2", "sk4", "sk5"}) ws.controller(host);  // no sk3
  std::vector<std::string> args = {"-f", "sk1,sk2,sk3,sk4,sk5", "-c", "-F", "--skip_unreachable"};
  if (lanes) args.push_back("--parallel=4");
  e2e::RunResult r = e2e::run(ws, e2e::orvex_options(args));
  ASSERT_FALSE(r.timed_out);
  // Status 2 tells a run that left something out from one that collected nothing, which ends with
  // 1 in the test below.
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_THAT(r.err, HasSubstr("RSH to filer sk3 fails! Leaving it out (--skip_unreachable).\r\n"
                               "  sk3: Unknown host\r\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("Quitting")));
  EXPECT_THAT(r.err, HasSubstr("  Controllers collected: 4, left out (cannot be reached): 1: sk3\r\n"));
  for (const char* host : {"sk1", "sk2", "sk4", "sk5"}) {
    // sk4 and sk5 follow sk3 in the list, so their banners show that the run went on after the
    // failure.
    EXPECT_THAT(r.out, HasSubstr(std::string("=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= ") + host + "\r\n"));
    EXPECT_THAT(r.out, HasSubstr(std::string("=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= ") + host + "\r\n"));
  }
  // The text starts at PRESTATS, so it rules out both the BEGIN and the END banner of sk3.
  EXPECT_THAT(r.out, Not(HasSubstr("PRESTATS =-=-=-=-=-= sk3")));
  EXPECT_THAT(r.out, HasSubstr(" : Left out sk3: it cannot be reached (--skip_unreachable)"));
  std::vector<std::string> left = e2e::processes_left(ws);
  // The message is streamed only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(left.empty()) << left.front();
}

INSTANTIATE_TEST_SUITE_P(Modes, SkipUnreachableTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "InLanes" : "OneByOne");
                         });

// Without the word, and when no controller is left, the run ends as it
// always did, and says why.
TEST(SkipUnreachable, WithNoControllerLeftTheRunEndsAsWithoutTheWord) {
  e2e::Workspace ws("SkipUnreachable_NoneLeft");
  // No controller is created, so gone1 is unknown in both passes and they can use one workspace.
  for (bool skip : {false, true}) {
    std::vector<std::string> args = {"-f", "gone1", "-c", "-F"};
    if (skip) args.push_back("--skip_unreachable");
    e2e::RunResult r = e2e::run(ws, e2e::orvex_options(args));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(skip ? "RSH to filer gone1 fails! Leaving it out "
                                        "(--skip_unreachable).\r\n  gone1: Unknown host\r\n"
                                        "ERROR: None of the controllers can be reached. Quitting.\r\n"
                                      : "RSH to filer gone1 fails! Quitting.\r\n"));
    EXPECT_THAT(r.err, HasSubstr("  Controllers that cannot be reached: 1: gone1\r\n"));
    // The reason has to be in the report as well as on standard error.
    EXPECT_THAT(r.out, HasSubstr(skip ? " : FATAL: None of the controllers can be reached. Quitting."
                                      : " : FATAL: RSH to filer gone1 fails! Quitting."));
    EXPECT_THAT(r.out, Not(HasSubstr("BEGIN PRESTATS")));
  }
}

}  // namespace
