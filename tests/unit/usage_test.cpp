/*
 * Checks the help text and the version line, and that each goes to its own stream: the help to
 * standard output, the version to standard error. One test splits the help into lines and looks at
 * some landmarks, which tells quickly where a shift began; another compares the whole text with a
 * stored copy.
 */
#include "app/usage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "orvex/process_state.h"
#include "support/fake_scope.h"
#include "support/test_support.h"

namespace orvex {
namespace {

// start moves behind each newline found, so it reaches the size only if the text ends in one:
// "a\nb" gives the line "a" and leaves start at 2 of 3. Empty text gives no lines and passes.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "text ends without a newline";
  return lines;
}

std::string usage_on_stdout() {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  print_usage(test::run_sink());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  return testing::internal::GetCapturedStdout();
}

// 93 entries, six of which end in a blank line of their own.
TEST(Usage, TextShapeAndLandmarks) {
  FakePlatformScope scope;
  settings_to_set().quiet = 1;  // the usage text ignores quiet
  const std::vector<std::string> lines = lines_of(usage_on_stdout());
  ASSERT_EQ(lines.size(), 99u);
  struct Landmark {
    std::size_t index;
    const char* text;
  } landmarks[] = {
      {0, "Orvex: Version 7.33_p1 3-2009"},
      {1, "   - orvex.exe is a tool for capturing performance"},
      {12, ""},
      {32, "         [-i n[,m]] (repeat n times with m minutes between samples, "},
      {45, "             use \"-P flat\" to capture complete profile)"},
      {46, ""},
      {47, "         [-v] (print version info only)"},
      {80, "    https://www.chiark.greenend.org.uk/~sgtatham/putty/"},
      {81, "    Additionally, the -l option can be used to specify usernames for"},
      {98, "   of the total runtime, please use the '-I' option."},
  };
  for (const Landmark& l : landmarks) EXPECT_EQ(lines[l.index], l.text) << "line " << l.index;
}

// The whole text, byte for byte, against a copy kept beside the tests.
TEST(Usage, WholeTextAsDocumented) {
  FakePlatformScope scope;
  // The stored copy is found through the path this source was compiled under, so a relative path
  // works only from the folder it was relative to.
  const std::string here = __FILE__;
  const std::string golden = here.substr(0, here.find_last_of('/') + 1) + "golden/usage.txt";
  const std::string expected = test::read_file(golden);
  // read_file returns empty text for a file it can't open; this tells a missing copy from a wrong
  // text.
  ASSERT_FALSE(expected.empty()) << "missing " << golden;
  EXPECT_EQ(usage_on_stdout(), expected);
}

TEST(Usage, VersionLineOnStandardErrorUnlessQuiet) {
  for (int quiet : {0, 1}) {
    // Each pass gets a scope of its own, built and ended within the loop.
    FakePlatformScope scope;
    settings_to_set().quiet = quiet;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    print_version_line(test::run_sink());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), quiet ? "" : "Orvex v7.33_p1 (3-2009)\n");
  }
}

}  // namespace
}  // namespace orvex
