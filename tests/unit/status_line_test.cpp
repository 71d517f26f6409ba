// The console status line: its text, and that nothing else is ever written
// on top of it.
#include "app/status_ticker.h"

#include "core/output.h"
#include "core/status_line.h"
#include "support/test_support.h"

namespace orvex {
namespace {

TEST(StatusText, TimeLeftWorkersAndBytes) {
  struct Case {
    long long ms_left;
    int running, total;
    long long bytes;
    const char* text;
  } cases[] = {
      {245000, 7, 9, 1258291, "Sampling: 4:05 left, 7 of 9 workers running, 1.2 MB collected"},
      {1, 1, 1, 512, "Sampling: 0:01 left, 1 of 1 workers running, 512 B collected"},
      {-3000, 0, 3, 2048, "Sampling: 0:00 left, 0 of 3 workers running, 2.0 KB collected"},
      {3600000, 144, 144, 0, "Sampling: 60:00 left, 144 of 144 workers running, 0 B collected"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(status_text(c.ms_left, c.running, c.total, c.bytes), c.text);
  }
}

// A shorter line covers the longer one it replaces; any message first erases
// the line, so the message starts at the left edge of a clean line.
TEST(StatusLine, ReplacedInPlaceAndErasedBeforeAnyMessage) {
  FakePlatformScope scope;
  testing::internal::CaptureStderr();
  show_status("Sampling: 10:00");
  show_status("Sampling: 9");
  report_error(test::run_sink(), "WARNING: x\n");
  report_error(test::run_sink(), "after\n");
  erase_status();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\rSampling: 10:00\rSampling: 9    \r           \rWARNING: x\nafter\n");
}

// Standard error is not a console in tests: the ticker writes nothing.
TEST(StatusTicker, SilentWhenStandardErrorIsNotAConsole) {
  FakePlatformScope scope;
  testing::internal::CaptureStderr();
  { StatusTicker ticker(settings(), 60000, {}); }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace orvex
