// Writes to the report, ours and the lanes' copied files alike: the first
// one refused is said and logged once, and nothing more goes in after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/lane_output.h"
#include "core/output.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using ::testing::HasSubstr;

class ReportWritesTest : public test::CoreTest {};

TEST_F(ReportWritesTest, FirstRefusedWriteIsSaidOnceAndEndsTheReport) {
  const std::string lane_file = scratch_.file("lane1.out");
  test::write_file(lane_file, "lane text one\nlane text two\n");
  struct Case {
    const char* name;
    std::function<void(const std::string&)> write;
  };
  const Case cases[] = {
      {"our own text", [](const std::string& text) { report(test::run_sink(), text); }},
      {"a lane's file",
       [&](const std::string&) {
         EXPECT_TRUE(copy_file_to_stream(test::run_sink(), lane_file, false));
       }},
  };
  const std::string why = "ERROR: The report could not be written: system message 39 (0x27)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    process_state().report_write_error = 0;
    test::write_file(process_state().error_log, "");
    fake().stdout_room = 10;
    fake().stdout_error = 39;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(report_lost());
    c.write("lane text one\nlane text two\n");
    EXPECT_TRUE(report_lost());
    fake().stdout_room = 1000;  // the device has room again: the report stays cut
    c.write("more\n");
    report(test::run_sink(), "after\n");
    report_error(test::run_sink(), "still on standard error\n");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "lane text ");
    EXPECT_EQ(err, why + "\nstill on standard error\n");
    EXPECT_THAT(error_log(), HasSubstr(" : " + why + " \r\n"));
  }
}

// A lane's report file on a full disk: its text never reaches the report.
TEST_F(ReportWritesTest, LaneWhoseReportFileIsRefusedLosesTheReport) {
  const std::string prefix = scratch_.file("lane1.");
  std::filesystem::create_symlink("/dev/full", prefix + "out");
  LaneOutput lane(prefix, false);
  ASSERT_TRUE(lane.open());
  fake().last_error_value = 112;
  ServiceFlags flags;
  CommandSink sink(&lane, lane.error_log_path(), lane.prefix(), flags);
  report(sink, "lane text\n");
  report_error(sink, "lane progress\n");
  lane.close();
  EXPECT_TRUE(report_lost());
  const std::string why = "ERROR: The report could not be written: system message 112 (0x70)";
  EXPECT_EQ(test::read_file(lane.errors_path()), why + "\nlane progress\n");
  EXPECT_THAT(test::read_file(lane.error_log_path()), HasSubstr(" : " + why + " \r\n"));
}

}  // namespace
}  // namespace orvex
