// A report that cannot be written is no success: orvex.exe under Wine with
// standard output on a device that is always full, or on a pipe nobody
// reads. The run says why, collects nothing more, cleans up and fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

TEST(ReportWrites, ReportThatCannotBeWrittenEndsTheRunWithItsReason) {
  struct Case {
    const char* name;
    const char* device;  // or the closed pipe
    const char* reason;  // the system's words under Wine, and the code
  };
  const Case cases[] = {
      {"always-full device", "/dev/full", "Disk full. (0x70)"},
      {"closed pipe", nullptr, "Pipe not connected. (0xe9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Workspace ws(std::string("ReportWrites_") + (c.device ? "device" : "pipe"));
    ws.controller("c1");
    ws.write_file("tmp/keep", "");
    e2e::RunOptions options =
        e2e::orvex_options({"-f", "c1", "-t", "1", "-i", "2"}, ws.windows_path() + "\\tmp");
    if (c.device != nullptr) {
      options.stdout_path = c.device;
    } else {
      options.stdout_closed_pipe = true;
    }
    options.timeout_seconds = 60;
    e2e::RunResult r = e2e::run(ws, options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr(std::string("ERROR: The report could not be written: ") +
                                 c.reason + "\r\n"));
    // Nothing collected after the settings summary was refused.
    EXPECT_THAT(r.err, Not(HasSubstr("Checking filer")));
    EXPECT_THAT(r.err, Not(HasSubstr("Done")));
    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::is_empty(ws.path() + "/tmp/orvex", ignored) ||
                !std::filesystem::exists(ws.path() + "/tmp/orvex"));
    EXPECT_THAT(e2e::processes_left(ws), IsEmpty());
  }
}

}  // namespace
