// A report that cannot be written is no success: orvex.exe under Wine with
// standard output on a device that is always full, or on a pipe nobody
// reads. The run says why, collects nothing more, cleans up and fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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
    std::string reason;
  };
  const Case cases[] = {
      {"always-full device", "/dev/full", e2e::tier().disk_full},
      {"closed pipe", nullptr, std::string(e2e::tier().closed_pipe) + e2e::tier().closed_pipe_code},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::Workspace ws(std::string("ReportWrites_") + (c.device ? "device" : "pipe"));
    ws.controller("c1").read_stdin();
    ws.write_file("tmp/keep", "");
    e2e::RunOptions options =
        e2e::orvex_options({"-f", "c1", "-t", "1", "-i", "2"}, ws.host_path("tmp"));
    if (c.device != nullptr) {
      options.stdout_path = c.device;
    } else {
      options.stdout_closed_pipe = true;
    }
    options.timeout_seconds = 60;
    e2e::RunResult r = e2e::run(ws, options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("ERROR: The report could not be written: " + c.reason + "\r\n"));
    // Nothing collected after the settings summary was refused.
    EXPECT_THAT(r.err, Not(HasSubstr("Checking filer")));
    EXPECT_THAT(r.err, Not(HasSubstr("Done")));
    // No client started, and the summary says the report holds nothing.
    EXPECT_TRUE(ws.controller("c1").stdin_received().empty());
    EXPECT_THAT(r.err, HasSubstr("  Controllers collected: 0\r\n  Commands: 0 not started"));
    EXPECT_THAT(r.err, HasSubstr("  Data lost: 1\r\n    the report: a write was refused"));
    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::is_empty(e2e::temp_root_under(ws.path() + "/tmp"), ignored) ||
                !std::filesystem::exists(e2e::temp_root_under(ws.path() + "/tmp")));
    EXPECT_THAT(e2e::processes_left(ws), IsEmpty());
  }
}

// A reader that goes away after 20 KB, in the first controller's prestats
// (what the pipe held unread is lost with it): no command starts after the
// one whose output met the closed pipe, the run cleans up and fails, and its
// summary counts only what reached the report.
TEST(ReportWrites, ReportClosedOnTheWayStartsNoMoreCommands) {
  e2e::Workspace ws("ReportWrites_closed_early");
  const std::vector<std::string> names = {"c1", "c2", "c3"};
  for (const std::string& name : names) ws.controller(name).read_stdin();
  ws.write_file("tmp/keep", "");
  e2e::RunOptions options =
      e2e::orvex_options({"-f", "c1,c2,c3", "-t", "1"}, ws.host_path("tmp"));
  options.timeout_seconds = 120;
  auto clients = [&] {
    std::size_t count = 0;
    for (const std::string& name : names) count += ws.controller(name).stdin_received().size();
    return count;
  };
  std::size_t clients_at_close = 0;
  const auto began = std::chrono::steady_clock::now();
  e2e::RunResult r =
      e2e::run_reading_first(ws, options, 20 * 1024, [&] { clients_at_close = clients(); });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_EQ(r.out.size(), 20u * 1024);
  ASSERT_THAT(r.out, HasSubstr("=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= c1"));
  EXPECT_THAT(r.err,
              HasSubstr(std::string("ERROR: The report could not be written: ") + e2e::tier().closed_pipe +
                        e2e::tier().closed_pipe_code + "\r\n"));
  // The client that was writing when the pipe went, and at most the one
  // the interpreter had started beside it.
  EXPECT_LE(clients() - clients_at_close, 2u) << r.err;
  // Nothing runs on for the other controllers' commands: well within a
  // sampling period.
  EXPECT_LT(seconds, 40 * e2e::host_time_factor());
  EXPECT_THAT(r.err, HasSubstr("  Controllers collected: 0\r\n"));
  EXPECT_THAT(r.err, HasSubstr(std::string("    the report: a write was refused (") + e2e::tier().closed_pipe + ")"));
  std::error_code ignored;
  EXPECT_TRUE(std::filesystem::is_empty(e2e::temp_root_under(ws.path() + "/tmp"), ignored) ||
              !std::filesystem::exists(e2e::temp_root_under(ws.path() + "/tmp")));
  EXPECT_THAT(e2e::processes_left(ws), IsEmpty());
}

}  // namespace
