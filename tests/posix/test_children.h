// Children of the tests' own making: the test binary started again in a mode
// named on its command line, and the helpers the tests use around them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace orvex::posixtest {

// Runs the child mode that argv names and returns its exit status; nothing
// when argv names none (the process is then the test runner).
std::optional<int> run_child_mode(int argc, char** argv);

// The line that starts this binary in a mode, e.g. "sleep" or "exit 7 hi".
std::string child_command(const std::string& mode_and_arguments);

std::string self_path();

// A fresh folder of its own for a test, removed with all it holds.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// Polls the condition every 20 ms until it holds or the limit passes.
bool wait_until(const std::function<bool()>& condition, unsigned long limit_ms);

// The pid a child wrote into the file, once it is there.
std::optional<pid_t> wait_for_pid_file(const std::string& path, unsigned long limit_ms = 10000);

// Gone, or a zombie nobody has reaped yet: it runs no more.
bool process_ended(pid_t pid);
// Its parent and process group as /proc shows them.
std::optional<pid_t> parent_of(pid_t pid);
std::optional<pid_t> group_of(pid_t pid);

}  // namespace orvex::posixtest
