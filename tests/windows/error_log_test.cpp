// The error log while a child holds it: cmd's "2>>" shares the file with no
// other writer, so our appends are refused until the child lets go.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/error_log.h"
#include "orvex/process_state.h"
#include "platform/platform.h"
#include "test_children.h"

namespace orvex {
namespace {

using wintest::child_command;
using wintest::TempFile;

class ErrorLogWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_process_state();
    process_state().error_log = log_.path();
  }
  void TearDown() override { reset_process_state(); }

  // The message parts of the log's lines, in order.
  std::string messages() const {
    std::string text = log_.contents();
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      std::size_t colon = line.find(" : ");
      result += (colon == std::string::npos ? line : line.substr(colon + 3)) + "|";
      at = end + 2;
    }
    return result;
  }

  TempFile log_{"held-error-log"};
};

TEST_F(ErrorLogWin32Test, LinesWaitWhileTheLogIsHeldAndArriveInOrder) {
  HANDLE held = CreateFileA(log_.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  log_error(process_state().run_output, "first");
  log_error(process_state().run_output, "second");
  EXPECT_EQ(log_.contents(), "");
  EXPECT_FALSE(flush_error_log());
  CloseHandle(held);
  log_error(process_state().run_output, "third");
  EXPECT_EQ(messages(), "first |second |third |");
  EXPECT_TRUE(flush_error_log());
}

// The real thing: a command interpreter appending a child's errors to the
// log while we log; nothing we logged meanwhile is lost.
TEST_F(ErrorLogWin32Test, LinesLoggedDuringAForegroundCommandAreKept) {
  // cmd /c takes off the outermost pair of quotes.
  ChildStart start = platform().start_interpreter("\"" + child_command("sleep") + " 2>>\"" +
                                                  log_.path() + "\"\"");
  ASSERT_TRUE(start.child);
  // Until the interpreter has opened the log, appends still work.
  ASSERT_TRUE(wintest::wait_until(
      [&] {
        std::FILE* probe = std::fopen(log_.path().c_str(), "ab");
        if (probe != nullptr) std::fclose(probe);
        return probe == nullptr;
      },
      10000));
  log_error(process_state().run_output, "while the command runs");
  ASSERT_TRUE(start.child->still_active());
  platform().run_interpreter("taskkill /PID " + std::to_string(start.child->pid()) + " /T /F");
  EXPECT_EQ(start.child->wait(10000), ChildProcess::Wait::ended);
  EXPECT_TRUE(flush_error_log());
  EXPECT_NE(log_.contents().find(" : while the command runs \r\n"), std::string::npos)
      << log_.contents();
}

}  // namespace
}  // namespace orvex
