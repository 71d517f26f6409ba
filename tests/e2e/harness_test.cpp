// The harness itself: Wine's error lines kept out of what the tests compare,
// and a program Wine could not start told from one that ran.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using ::testing::HasSubstr;

TEST(Harness, AProgramWineCouldNotStartIsToldApartWithWinesMessages) {
  E2E_WINE_ONLY("Wine's own start failures");
  e2e::Workspace ws("Harness_StartFailure");
  e2e::RunOptions o;
  o.args = {"-v"};
  e2e::RunResult ran = e2e::run(ws, o);
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.start_failure, "");
  EXPECT_EQ(ran.wine_messages, "");

  // Without a library it imports, orvex.exe is never loaded.
  o.env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;pdh=";
  e2e::RunResult failed = e2e::run(ws, o);
  EXPECT_NE(failed.exit_code, 0);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "");
  EXPECT_THAT(failed.wine_messages, HasSubstr(":err:module:import_dll Library pdh.dll"));
  EXPECT_EQ(failed.start_failure, "nothing on either stream but Wine's messages");
}

}  // namespace
