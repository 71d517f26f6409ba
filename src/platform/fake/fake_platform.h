// A platform for unit tests: records what the core asks of the system and
// plays back scripted answers. Nothing here starts a process.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace orvex {

class FakeChild : public ChildProcess {
 public:
  FakeChild(std::vector<unsigned long>* waits, unsigned long pid, Wait outcome,
            bool active_after_kill)
      : waits_(waits), pid_(pid), outcome_(outcome), active_(active_after_kill) {}
  unsigned long pid() const override { return pid_; }
  Wait wait(unsigned long timeout_ms) override;
  bool still_active() override { return active_; }

 private:
  std::vector<unsigned long>* waits_;
  unsigned long pid_;
  Wait outcome_;
  bool active_;
};

class FakePlatform : public Platform {
 public:
  // How a started child behaves; the default ends at once.
  struct ChildScript {
    bool start_fails = false;
    unsigned long error = 2;
    ChildProcess::Wait outcome = ChildProcess::Wait::ended;
    bool survives_kill = false;
    long long runs_seconds = 0;         // the clock moves on by this much
    std::function<void()> effect;       // e.g. write to stdout like a child would
  };

  std::vector<std::string> started;          // child command lines, in order
  std::vector<std::string> interpreted;      // interpreter lines, in order
  std::vector<unsigned long> wait_limits;    // time-out of each child or thread wait
  std::vector<unsigned long> sleeps;         // every sleep_ms
  std::vector<std::string> events;           // started + interpreted, interleaved
  std::map<std::string, std::string> env;
  std::string computer = "FAKEHOST";
  std::string temp = "C:\\Temp";
  long long clock = 1000000000;
  unsigned long pid = 812;
  unsigned long next_child_pid = 4000;
  std::vector<ProcessEntry> processes;
  std::vector<unsigned long> terminated;

  // Chooses the behaviour of each child by its command line.
  std::function<ChildScript(const std::string&)> child_script;
  // Runs for each interpreter line; its result is the status.
  std::function<int(const std::string&)> interpreter_script;

  ChildStart start_child(const std::string& command_line) override;
  unsigned long last_error() override { return last_error_value; }
  int run_interpreter(const std::string& line) override;
  // Runs interpreter_script like run_interpreter; the child has ended.
  ChildStart start_interpreter(const std::string& line) override;
  // How an interpreter child waits; tests of time-outs change it.
  ChildProcess::Wait interpreter_child_outcome = ChildProcess::Wait::ended;
  bool interpreter_start_fails = false;
  std::unique_ptr<WorkerThread> start_thread(std::function<unsigned long()> body) override;
  bool wait_all(const std::vector<WorkerThread*>& threads, unsigned long timeout_ms) override;
  bool install_console_handler(ConsoleHandler handler) override {
    handler_installed = handler;
    return true;
  }
  unsigned long own_pid() override { return pid; }
  std::vector<ProcessEntry> list_processes() override { return processes; }
  bool terminate_process(unsigned long p, unsigned int) override {
    terminated.push_back(p);
    return true;
  }
  [[noreturn]] void exit_process(int code) override;
  long long now_seconds() override { return clock; }
  void sleep_ms(unsigned long ms) override;
  std::optional<std::string> environment(const std::string& name) override;
  std::string computer_name() override { return computer; }
  std::string system_temp_path() override { return temp; }
  std::unique_ptr<CounterQuery> open_counter_query(long* status) override;
  long expand_counter_path(const std::string&, std::vector<std::string>* paths) override {
    paths->clear();
    return -1;
  }
  int os_major_version() override { return 10; }

  unsigned long last_error_value = 0;
  ConsoleHandler handler_installed = nullptr;
};

// Installs a fresh FakePlatform and a clean process state for one test.
class FakePlatformScope {
 public:
  FakePlatformScope();
  ~FakePlatformScope();
  FakePlatform& fake() { return fake_; }

 private:
  FakePlatform fake_;
};

}  // namespace orvex
