// Children of the tests' own making: the test binary started again in a mode
// named on its command line, plus the helpers the tests use around them.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orvex::wintest {

// Exit status of a child in "thread-exit" mode whose second thread ended
// the process through exit_process.
constexpr int kThreadExitCode = 5;
// Exit status of a child that should have been ended by then and was not.
constexpr int kNotEnded = 3;

// Runs the child mode that argv names and returns its exit status; nothing
// when argv names none (the process is then the test runner).
std::optional<int> run_child_mode(int argc, char** argv);

// The command line that starts this binary in a mode, e.g. "sleep" or
// "exit 7 hello".
std::string child_command(const std::string& mode_and_arguments);

std::string self_path();
std::string self_base_name();

// The system's temp folder with name after it.
std::string temp_path(const std::string& name);

// A fresh path in the system's temp folder; the file is removed on scope exit.
class TempFile {
 public:
  explicit TempFile(const std::string& stem);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  std::string contents() const;

 private:
  std::string path_;
};

// While alive, our standard output handle (the one children inherit) is an
// inheritable temp file; the C library's own stdout is left alone.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  // Everything written so far.
  std::string text() const { return file_.contents(); }

 private:
  TempFile file_;
  void* original_ = nullptr;
  void* capture_ = nullptr;
};

// Polls the condition every 20 ms until it holds or the limit passes.
bool wait_until(const std::function<bool()>& condition, unsigned long limit_ms);

}  // namespace orvex::wintest
