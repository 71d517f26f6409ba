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

namespace {

// What the native tier compares: each lone LF as CR LF, nothing else moved.
TEST(Harness, OnlyLoneLineFeedsBecomeCrLf) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"a\rb\r\r\n", "a\rb\r\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(e2e::crlf_lines(c.in), c.out) << c.in;
}

// The Windows build's command lines as the native build shows them.
TEST(Harness, CommandFormsOfTheNativeTier) {
  e2e::OtherTier native(e2e::tier_named("native"));
  const struct {
    const char* windows;
    const char* native;
  } cases[] = {
      {"rsh.exe c1 -l root -n \" mem_stats -b \"", "rsh c1 -l root -n ' mem_stats -b '"},
      {"rsh.exe c1 -l root:******** -n \" df \"", "rsh c1 -l 'root:********' -n ' df '"},
      {"(rsh.exe c1 -l root -n \" vif stat e0 \">> ", "(rsh c1 -l root -n ' vif stat e0 '>> "},
      {"type ...\\c1\\sysstat.out", "type .../c1/sysstat.out"},
      {"orvex.exe: plink.exe", "orvex: plink"},
  };
  for (const auto& c : cases) EXPECT_EQ(e2e::command_form(c.windows), c.native) << c.windows;
}

}  // namespace
