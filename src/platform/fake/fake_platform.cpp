#include "platform/fake/fake_platform.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "orvex/process_state.h"

namespace orvex {

ChildProcess::Wait FakeChild::wait(unsigned long timeout_ms) {
  waits_->push_back(timeout_ms);
  return outcome_;
}

ChildStart FakePlatform::start_child(const std::string& command_line) {
  started.push_back(command_line);
  events.push_back("start: " + command_line);
  ChildScript script = child_script ? child_script(command_line) : ChildScript{};
  ChildStart result;
  if (script.start_fails) {
    result.error = script.error;
    last_error_value = script.error;
    return result;
  }
  if (script.effect) script.effect();
  clock += script.runs_seconds;
  result.child = std::make_unique<FakeChild>(&wait_limits, next_child_pid++, script.outcome, script.survives_kill);
  return result;
}

int FakePlatform::run_interpreter(const std::string& line) {
  interpreted.push_back(line);
  events.push_back("shell: " + line);
  return interpreter_script ? interpreter_script(line) : 0;
}

ChildStart FakePlatform::start_interpreter(const std::string& line) {
  ChildStart result;
  if (interpreter_start_fails) {
    result.error = 8;
    return result;
  }
  run_interpreter(line);
  result.child = std::make_unique<FakeChild>(&wait_limits, next_child_pid++,
                                             interpreter_child_outcome, false);
  return result;
}

namespace {
class FakeThread : public WorkerThread {
 public:
  explicit FakeThread(unsigned long code) : code_(code) {}
  bool active() override { return false; }
  std::optional<unsigned long> exit_code() override { return code_; }
  bool terminate() override { return true; }

 private:
  unsigned long code_;
};
}  // namespace

// Bodies run at once, on the caller's thread, so tests stay deterministic.
std::unique_ptr<WorkerThread> FakePlatform::start_thread(std::function<unsigned long()> body) {
  unsigned long code = body ? body() : 0;
  return std::make_unique<FakeThread>(code);
}

bool FakePlatform::wait_all(const std::vector<WorkerThread*>&, unsigned long timeout_ms) {
  wait_limits.push_back(timeout_ms);
  return true;
}

void FakePlatform::exit_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

void FakePlatform::sleep_ms(unsigned long ms) {
  sleeps.push_back(ms);
  clock += static_cast<long long>(ms / 1000);
}

std::optional<std::string> FakePlatform::environment(const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

std::unique_ptr<CounterQuery> FakePlatform::open_counter_query(long* status) {
  *status = -1;
  return nullptr;
}

FakePlatformScope::FakePlatformScope() {
  reset_process_state();
  install_platform(&fake_);
}

FakePlatformScope::~FakePlatformScope() {
  install_platform(nullptr);
  reset_process_state();
}

}  // namespace orvex
