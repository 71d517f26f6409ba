#include "exec/capture.h"

#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using ::testing::HasSubstr;

class CaptureTest : public CoreTest {
 protected:
  // The controller answers each capture by writing the file named after ">".
  void answer(const std::string& text) {
    fake().interpreter_script = [this, text](const std::string& line) {
      // Also matches inside 2> ", so a listing's file is found too. A line without a quoted target
      // writes nothing.
      std::size_t at = line.find("> \"");
      if (at != std::string::npos) {
        // Skips the three characters > " and stops at the next quote: with the match at 10 and the
        // closing quote at 20, it takes 20 - 10 - 3 = 7 characters from 13.
        std::string path = line.substr(at + 3, line.find('"', at + 3) - at - 3);
        test::write_file(path, text);
      }
      return 0;
    };
  }
};

TEST_F(CaptureTest, CommandLineShapes) {
  ControllerRecord& c = add_controller("c1");
  c.priv_prefix = "rc_toggle_basic ;";
  c.priv_suffix = "; rc_toggle_basic";
  close_capture(capture_output(test::run_sink(), c, "version").stream);
  close_capture(capture_listing(test::run_sink(), c, "/etc/log").stream);
  const std::string dir = process_state().temp_dir;
  EXPECT_EQ(fake().interpreted,
            (std::vector<std::string>{
                "rsh.exe c1 -l root -n \"rc_toggle_basic ; version ; rc_toggle_basic\" > \"" + dir +
                    "tmp.out\" 2> NUL",
                "rsh.exe c1 -l root -n \"rc_toggle_basic ; ls /etc/log ; rc_toggle_basic\" 2> \"" +
                    dir + "lsout\" "}));
}

TEST_F(CaptureTest, EachCaptureSeesOnlyItsOwnAnswer) {
  const ControllerRecord& c = add_controller("c1");
  answer("Quendal Release 7.2.3\nsecond\n");
  EXPECT_EQ(capture_lines(test::run_sink(), c, "version").lines,
            (std::vector<std::string>{"Quendal Release 7.2.3\n", "second\n"}));
  answer("");
  EXPECT_TRUE(capture_lines(test::run_sink(), c, "help").lines.empty());
}

TEST_F(CaptureTest, CommandThatCannotStartLeavesNothingToRead) {
  const ControllerRecord& c = add_controller("c1");
  answer("stale answer of an earlier command\n");
  EXPECT_FALSE(capture_lines(test::run_sink(), c, "version").lines.empty());
  fake().interpreter_start_fails = true;
  EXPECT_TRUE(capture_lines(test::run_sink(), c, "help").lines.empty());
}

TEST_F(CaptureTest, CaptureStartedOnTheThirdAttemptReadsItsAnswer) {
  const ControllerRecord& c = add_controller("c12");
  answer("\tnfs site 1234567\n");
  fake().interpreter_start_failures = 2;
  CaptureLines licence = capture_lines(test::run_sink(), c, "license");
  EXPECT_FALSE(licence.end.has_value());
  EXPECT_EQ(licence.lines, std::vector<std::string>{"\tnfs site 1234567\n"});
  EXPECT_THAT(error_log(), HasSubstr("Failed to create process to execute command rsh.exe c12"));
}

// An empty capture file would read as "the controller printed nothing".
TEST_F(CaptureTest, CaptureThatNeverStartsEndsTheRun) {
  const ControllerRecord& c = add_controller("c12");
  answer("\tnfs site 1234567\n");
  fake().interpreter_start_fails = true;
  testing::internal::CaptureStderr();
  CaptureLines licence = capture_lines(test::run_sink(), c, "license");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal: Couldn't start \"license\" on c12 to read its output.\n");
  EXPECT_TRUE(licence.lines.empty());
  ASSERT_TRUE(licence.end.has_value());
  EXPECT_EQ(licence.end->status, 1);
}

TEST_F(CaptureTest, LongLinesArriveInPieces) {
  const ControllerRecord& c = add_controller("c1");
  answer(std::string(5000, 'x') + "\n");
  std::vector<std::string> lines = capture_lines(test::run_sink(), c, "sysconfig").lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 4095u);
  EXPECT_EQ(lines[1].size(), 5000u - 4095u + 1u);
}

TEST_F(CaptureTest, UnopenableCaptureFileIsFatal) {
  const ControllerRecord& c = add_controller("c1");
  process_state().temp_dir = "/nonexistent/orvex/";
  testing::internal::CaptureStderr();
  Capture capture = capture_output(test::run_sink(), c, "version");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal: Couldn't open /nonexistent/orvex/tmp.out for reading.\n");
  EXPECT_EQ(capture.stream, nullptr);
  ASSERT_TRUE(capture.end.has_value());
  EXPECT_EQ(capture.end->status, 1);
  EXPECT_FALSE(capture.end->remove_temp);
}

}  // namespace
}  // namespace orvex
