// Shared by the host monitor tests: a worker on a file of the host's folder,
// run on the test's own thread, and the lines it appended.
#pragma once

#include <string>
#include <vector>

#include "core/output.h"
#include "support/background_support.h"

namespace orvex::test {

constexpr const char* kMonitorFile = "C:\\T\\HOST1\\perfmon.out";

// The text of every "echo TEXT >> FILE" the fake interpreter saw for the
// monitor's file, in order; any other line fails the test.
inline std::vector<std::string> monitor_lines(const FakePlatform& fake) {
  const std::string tail = std::string(" >> ") + kMonitorFile;
  std::vector<std::string> lines;
  for (const std::string& line : fake.interpreted) {
    bool echo = line.rfind("echo ", 0) == 0 && line.size() >= 5 + tail.size() &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    EXPECT_TRUE(echo) << line;
    if (echo) lines.push_back(line.substr(5, line.size() - 5 - tail.size()));
  }
  return lines;
}

// Standard output and standard error of one call.
struct Streams {
  std::string out;
  std::string err;
};

template <typename Body>
Streams captured(Body body) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  body();
  Streams s;
  s.out = testing::internal::GetCapturedStdout();
  s.err = testing::internal::GetCapturedStderr();
  return s;
}

}  // namespace orvex::test
