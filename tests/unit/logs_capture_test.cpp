// Log capture: the last iteration only, "." and ".." skipped, at most 100
// files read last first, each under its banner; a name is refused only for
// what would change the controller command.
#include "background/controller_logs.h"

#include <cstdio>

#include "support/background_support.h"

namespace orvex {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Zero padding keeps listing order and number order the same: 7 gives messages.007.
std::string name(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "messages.%03d", i);
  return text;
}

class LogsTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The lambda reads listing through this when it is called, so a test may change the listing
    // after SetUp. Directories other than /etc/log list as empty.
    test::answer_listings(fake(), [this](const std::string& dir) {
      return dir == "/etc/log" ? listing : std::string();
    });
  }
  // Recovers the names read, in the order their commands were started. 16 is the length of "rdfile
  // /etc/log/"; the name runs from there to the next space, or to the end of the line, since
  // substr clamps the huge count that npos gives.
  std::vector<std::string> reads() {
    std::vector<std::string> found;
    for (const std::string& line : fake().started) {
      std::size_t at = line.find("rdfile /etc/log/");
      if (at != std::string::npos) found.push_back(line.substr(at + 16, line.find(' ', at + 16) - at - 16));
    }
    return found;
  }
  // Replaces the listing, dot entries first, so they must not use up places in the limit.
  void list(int files) {
    listing = ".  directory\n..  directory\n";
    for (int i = 0; i < files; ++i) listing += name(i) + "  file 10\n";
  }
  std::string listing;
};

TEST_F(LogsTest, OnlyTheLastIterationReadsAndDotEntriesAreNeverRead) {
  RunSettings& run = test::settings_after({"-f", "c1", "-t", "0", "-I", "-i", "3", "-L"});
  ControllerRecord& c = add_controller("c1");
  listing =
      ".  directory\n..  directory\na.dir  directory\nauditlog  file 3\nbad&name  file 1\n"
      "con  file 2\np%path%q  file 1\ntrail.  file 4\nx..y  file 5\nz\"q  file 1\n";
  // With -i 3, iterations 1 and 2 must return without running a command through the interpreter,
  // not merely without reading a file.
  for (int iteration = 1; iteration <= 2; ++iteration) {
    process_state().current_iteration = iteration;
    ASSERT_FALSE(capture_controller_logs(test::run_sink(), c, run));
  }
  EXPECT_TRUE(fake().interpreted.empty());
  EXPECT_TRUE(reads().empty());
  process_state().current_iteration = 3;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_FALSE(capture_controller_logs(test::run_sink(), c, run));
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  // A sub-directory name is read like a file. Names no Windows file could
  // have are read all the same: they never become one.
  EXPECT_THAT(reads(), testing::ElementsAre("x..y", "trail.", "con", "auditlog", "a.dir"));
  EXPECT_THAT(out, HasSubstr("=-=-=-=-=-= rdfile /etc/log/con\n"));
  EXPECT_THAT(err, Not(HasSubstr("Note:")));
  const std::string log = error_log();
  // Each refused name holds a character the command shell treats specially: &, % or a double
  // quote. The refusal is logged and the remaining names are still read.
  for (const char* skipped : {"bad&name", "p%path%q", "z\"q"}) {
    EXPECT_THAT(log, HasSubstr("WARNING: Skipping unsafe file name in listing of /etc/log on c1: " +
                               std::string(skipped)));
  }
  // A refusal ends in "c1: " and the name, so this text would appear if con had been refused.
  EXPECT_THAT(log, Not(HasSubstr(": con")));
}

TEST_F(LogsTest, AtMostAHundredReadLastFirstWithTheNote) {
  RunSettings& run = test::settings_after({"-f", "c1", "-t", "0", "-L"});
  ControllerRecord& c = add_controller("c1");
  process_state().current_iteration = 1;
  // The limit cuts the listing before the order is reversed: of 150 files, 100 to 149 are dropped
  // and reading goes from 99 down to 0. Exactly 100 files also bring the note, though none is left
  // out.
  for (int files : {150, 100}) {
    list(files);
    // The fake keeps adding to started, so without this reads() would count the previous pass too.
    fake().started.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_FALSE(capture_controller_logs(test::run_sink(), c, run));
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> read = reads();
    ASSERT_EQ(read.size(), 100u) << files;
    EXPECT_EQ(read.front(), name(99));
    EXPECT_EQ(read.back(), name(0));
    EXPECT_THAT(err, HasSubstr("Note: Only first 100 log files read\n")) << files;
  }
  // One below the limit is the largest listing that stays silent.
  list(99);
  fake().started.clear();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_FALSE(capture_controller_logs(test::run_sink(), c, run));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(reads().size(), 99u);
}

// The limit counts files read: a skipped name takes no place of one.
TEST_F(LogsTest, SkippedNamesDoNotCountTowardTheHundred) {
  RunSettings& run = test::settings_after({"-f", "c1", "-t", "0", "-L"});
  ControllerRecord& c = add_controller("c1");
  process_state().current_iteration = 1;
  // Each good name is followed by a refused one, so 100 files make 200 entries. If refused names
  // took places, about 50 files would be read instead of 100.
  for (int files : {100, 99}) {
    // Resets the listing to the dot entries; the loop below adds the pairs.
    list(0);
    for (int i = 0; i < files; ++i) listing += name(i) + "  file 10\n" + "x%" + name(i) + "  file 1\n";
    fake().started.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_FALSE(capture_controller_logs(test::run_sink(), c, run));
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> read = reads();
    ASSERT_EQ(read.size(), static_cast<std::size_t>(files));
    EXPECT_EQ(read.front(), name(files - 1));
    // The 99 case lists 198 names and still prints no note, so the note too depends on files read,
    // not on entries seen.
    EXPECT_EQ(err.find("Note: Only first 100 log files read\n") != std::string::npos, files == 100)
        << files;
  }
}

}  // namespace
}  // namespace orvex
