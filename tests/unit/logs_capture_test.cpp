// Log capture: the last iteration only, "." and ".." skipped, at most 100
// files read last first, each under its banner.
#include "background/controller_logs.h"

#include <cstdio>

#include "support/background_support.h"

namespace orvex {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Pads the number to three digits, so 7 gives "messages.007".
std::string name(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "messages.%03d", i);
  return text;
}

class LogsTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The lambda reads the listing member each time it is asked, so a test can change the listing
    // between captures without setting up the fake again.
    test::answer_listings(fake(), [this](const std::string& dir) {
      return dir == "/etc/log" ? listing : std::string();
    });
  }
  std::vector<std::string> reads() {
    std::vector<std::string> found;
    for (const std::string& line : fake().started) {
      // 16 is the length of "rdfile /etc/log/". The name runs from there to the next space, so one
      // containing a space would come back cut short.
      std::size_t at = line.find("rdfile /etc/log/");
      if (at != std::string::npos) found.push_back(line.substr(at + 16, line.find(' ', at + 16) - at - 16));
    }
    return found;
  }
  // The two dot entries come first, so they would take up two of the hundred places if the limit
  // counted them.
  void list(int files) {
    listing = ".  directory\n..  directory\n";
    for (int i = 0; i < files; ++i) listing += name(i) + "  file 10\n";
  }
  std::string listing;
};

TEST_F(LogsTest, OnlyTheLastIterationReadsAndDotEntriesAreNeverRead) {
  RunSettings& run = test::settings_after({"-f", "c1", "-t", "0", "-I", "-i", "3", "-L"});
  ControllerRecord& c = add_controller("c1");
  listing = ".  directory\n..  directory\nmessages  file 10\nold  directory\nbad&name  file 1\n";
  // With -i 3, iterations 1 and 2 must not even ask for the listing; only the third does.
  for (int iteration = 1; iteration <= 2; ++iteration) {
    process_state().current_iteration = iteration;
    ASSERT_FALSE(capture_controller_logs(c, run));
  }
  EXPECT_TRUE(fake().interpreted.empty());
  EXPECT_TRUE(reads().empty());
  process_state().current_iteration = 3;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_FALSE(capture_controller_logs(c, run));
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  // A sub-directory name is read like a file; the unsafe name is not.
  EXPECT_THAT(reads(), testing::ElementsAre("old", "messages"));
  EXPECT_THAT(out, HasSubstr("=-=-=-=-=-= rdfile /etc/log/messages\n"));
  EXPECT_THAT(err, Not(HasSubstr("Note:")));
  EXPECT_THAT(error_log(), HasSubstr("bad&name"));
}

TEST_F(LogsTest, AtMostAHundredReadLastFirstWithTheNote) {
  RunSettings& run = test::settings_after({"-f", "c1", "-t", "0", "-L"});
  ControllerRecord& c = add_controller("c1");
  process_state().current_iteration = 1;
  // Exactly 100 files already bring the note, though none is left out; the run with 99 below shows
  // the other side of that limit.
  for (int files : {150, 100}) {
    list(files);
    // reads() goes through everything started so far, so the commands of the previous round must
    // go first.
    fake().started.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_FALSE(capture_controller_logs(c, run));
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> read = reads();
    ASSERT_EQ(read.size(), 100u) << files;
    // Of 150 files the first hundred listed are kept and then read backwards, so reading starts at
    // messages.099, not messages.149.
    EXPECT_EQ(read.front(), name(99));
    EXPECT_EQ(read.back(), name(0));
    EXPECT_THAT(err, HasSubstr("Note: Only first 100 log files read\n")) << files;
  }
  list(99);
  fake().started.clear();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_FALSE(capture_controller_logs(c, run));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(reads().size(), 99u);
}

}  // namespace
}  // namespace orvex
