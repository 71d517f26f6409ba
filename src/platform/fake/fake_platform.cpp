#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orvex {

using Lock = std::lock_guard<std::mutex>;

ChildProcess::Wait FakeChild::wait(unsigned long timeout_ms) {
  if (waiting_) waiting_(pid_);
  if (lock_ == nullptr) {
    waits_->push_back(timeout_ms);
  } else {
    Lock hold(*lock_);
    waits_->push_back(timeout_ms);
  }
  return outcome_;
}

// Joined here, before the members go, because the threads still use the mutex and condition
// variable.
FakePlatform::~FakePlatform() { join_threads(); }

// Scripts and effects run outside the lock: they may block, or call back in.
ChildStart FakePlatform::start_child(const std::string& command_line,
                                     const ChildStreams& streams) {
  {
    Lock hold(mutex_);
    started.push_back(command_line);
    started_streams.push_back(streams);
    events.push_back("start: " + command_line);
  }
  ChildScript script = child_script ? child_script(command_line) : ChildScript{};
  ChildStart result;
  if (script.start_fails) {
    Lock hold(mutex_);
    result.error = script.error;
    last_error_value = script.error;
    return result;
  }
  if (script.effect) script.effect();
  if (script.writes) script.writes(streams);
  Lock hold(mutex_);
  clock += script.runs_seconds;
  auto child = std::make_unique<FakeChild>(&wait_limits, next_child_pid++, script.outcome,
                                           script.survives_kill, &mutex_, script.exit_code,
                                           script.waiting);
  if (script.active) child->answer_active_with(script.active);
  result.child = std::move(child);
  return result;
}

unsigned long FakePlatform::last_error() {
  Lock hold(mutex_);
  return last_error_value;
}

namespace {

// The folder a line "rd /s /q "<path>" ..." removes; empty for other lines.
std::string removed_folder(const std::string& line) {
  const std::string rd = "rd /s /q \"";
  if (line.compare(0, rd.size(), rd) != 0) return "";
  std::size_t end = line.find('"', rd.size());
  return end == std::string::npos ? "" : line.substr(rd.size(), end - rd.size());
}

}  // namespace

int FakePlatform::run_interpreter(const std::string& line) {
  {
    Lock hold(mutex_);
    interpreted.push_back(line);
    events.push_back("shell: " + line);
    if (std::string gone = removed_folder(line); !gone.empty()) {
      for (auto& [parent, names] : folders) {
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&](const std::string& name) {
                                     return parent + name == gone || parent + name + "\\" == gone;
                                   }),
                    names.end());
      }
    }
  }
  return interpreter_script ? interpreter_script(line) : 0;
}

ChildStart FakePlatform::start_interpreter(const std::string& line, const ChildStreams& streams) {
  ChildStart result;
  {
    Lock hold(mutex_);
    started_streams.push_back(streams);
    // Tested before the count drops, so a count of 2 fails this start and the next.
    bool fails = interpreter_start_fails || interpreter_start_failures > 0;
    if (interpreter_start_failures > 0) --interpreter_start_failures;
    if (fails) {
      result.error = 8;
      last_error_value = result.error;
      return result;
    }
  }
  // Called with the lock released, since it locks the same non-recursive mutex. The script has
  // finished before the child is handed out.
  int status = run_interpreter(line);
  Lock hold(mutex_);
  result.child = std::make_unique<FakeChild>(&wait_limits, next_child_pid++,
                                             interpreter_child_outcome, false, &mutex_,
                                             static_cast<unsigned long>(status));
  return result;
}

unsigned long FakePlatform::write_text(bool to_error, std::string_view text) {
  return write_raw(to_error, text.data(), text.size());
}

unsigned long FakePlatform::write_raw(bool to_error, const char* data, std::size_t size) {
  std::size_t taken = size;
  unsigned long error = 0;
  if (!to_error) {
    std::function<void(std::string_view)> effect;
    {
      Lock hold(mutex_);
      effect = stdout_effect;
    }
    if (effect) effect(std::string_view(data, size));
    Lock hold(mutex_);
    if (taken > stdout_room) {
      taken = stdout_room;
      error = stdout_error;
    }
    stdout_room -= taken;
  }
  std::fwrite(data, 1, taken, to_error ? stderr : stdout);
  return error;
}

std::string FakePlatform::error_message(unsigned long code) {
  return "system message " + std::to_string(code);
}

bool FakePlatform::install_console_handler(ConsoleHandler handler) {
  Lock hold(mutex_);
  handler_installed = handler;
  return true;
}

unsigned long FakePlatform::own_pid() {
  Lock hold(mutex_);
  return pid;
}

std::vector<ProcessEntry> FakePlatform::list_processes() {
  Lock hold(mutex_);
  return processes;
}

bool FakePlatform::terminate_process(unsigned long p, unsigned int) {
  std::function<void(unsigned long)> effect;
  {
    Lock hold(mutex_);
    terminated.push_back(p);
    effect = terminate_effect;
  }
  if (effect) effect(p);
  return true;
}

bool FakePlatform::end_process_tree(unsigned long p) {
  std::function<void(unsigned long)> effect;
  bool result;
  {
    Lock hold(mutex_);
    ended_trees.push_back(p);
    effect = end_tree_effect;
    result = end_tree_result;
  }
  if (effect) effect(p);
  return result;
}

bool FakePlatform::tree_ended(unsigned long p) {
  Lock hold(mutex_);
  return std::find(ended_trees.begin(), ended_trees.end(), p) != ended_trees.end();
}

unsigned long FakePlatform::contain_children() {
  Lock hold(mutex_);
  ++contained;
  return contain_error;
}

std::size_t FakePlatform::end_own_children() {
  Lock hold(mutex_);
  ++own_children_ended_calls;
  events.push_back("end own children");
  return own_children;
}

bool FakePlatform::process_alive(unsigned long p) {
  Lock hold(mutex_);
  return std::find(live_pids.begin(), live_pids.end(), p) != live_pids.end();
}

std::vector<std::string> FakePlatform::folder_names(const std::string& folder) {
  Lock hold(mutex_);
  auto found = folders.find(folder);
  return found == folders.end() ? std::vector<std::string>{} : found->second;
}

void FakePlatform::exit_process(int code) {
  // _Exit may leave stream buffers unwritten, so they are flushed first.
  std::fflush(nullptr);
  std::_Exit(code);
}

long long FakePlatform::now_seconds() {
  Lock hold(mutex_);
  return clock + wall_clock_shift;
}

long long FakePlatform::monotonic_ms() {
  Lock hold(mutex_);
  return clock * 1000 + clock_ms_part;
}

void FakePlatform::advance_clock_ms(unsigned long long ms) {
  // Whole seconds carry over to keep the part below 1000: a part of 999 plus 2 ms adds 1 second
  // and leaves 1.
  unsigned long long total = static_cast<unsigned long long>(clock_ms_part) + ms;
  clock += static_cast<long long>(total / 1000);
  clock_ms_part = static_cast<long long>(total % 1000);
}

void FakePlatform::sleep_ms(unsigned long ms) {
  std::function<void(unsigned long)> effect;
  {
    Lock hold(mutex_);
    sleeps.push_back(ms);
    advance_clock_ms(ms);
    effect = sleep_effect;
  }
  if (effect) effect(ms);
}

std::optional<std::string> FakePlatform::environment(const std::string& name) {
  Lock hold(mutex_);
  auto it = env.find(name);
  // A variable set to empty text is still found, and so differs from an unset one.
  if (it == env.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> FakePlatform::read_system_file(const std::string& path) {
  Lock hold(mutex_);
  std::size_t round = 0;
  for (const std::string& asked : system_files_read) round += asked == path ? 1 : 0;
  system_files_read.push_back(path);
  auto it = system_files.find(path);
  if (it == system_files.end() || it->second.empty()) return std::nullopt;
  return it->second[round < it->second.size() ? round : it->second.size() - 1];
}

}  // namespace orvex
