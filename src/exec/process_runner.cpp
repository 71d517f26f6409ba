#include "exec/process_runner.h"

#include <atomic>
#include <functional>

#include "core/error_log.h"
#include "core/lane_output.h"
#include "core/main_thread_gate.h"
#include "core/masking.h"
#include "core/output.h"
#include "core/text.h"
#include "core/thread_role.h"
#include "orvex/process_state.h"
#include "platform/platform.h"

namespace orvex {

namespace {

constexpr unsigned long kKillSettleMs = 500;

// Marks the child a lane or the main thread waits for while it runs: a run
// that ends early ends the lanes' children, and the Ctrl-C handler the main
// thread's. A child started while another is marked (the taskkill of a
// timed-out one) hands the mark back when it is done.
class ChildMark {
 public:
  ChildMark() : lane_(current_lane()), main_(lane_ == nullptr && on_main_thread()) {}
  ~ChildMark() {
    if (marked_) write(previous_);
  }
  ChildMark(const ChildMark&) = delete;
  ChildMark& operator=(const ChildMark&) = delete;

  void set(const ChildProcess& child) {
    if (!marked_) previous_ = read();
    marked_ = true;
    write(child.pid());
  }

 private:
  unsigned long read() const {
    if (lane_ != nullptr) return lane_->child();
    return main_ ? main_child() : 0;
  }
  void write(unsigned long pid) {
    if (lane_ != nullptr) lane_->set_child(pid);
    else if (main_) mark_main_child(pid);
  }

  LaneOutput* lane_;
  bool main_;
  bool marked_ = false;
  unsigned long previous_ = 0;
};

// A started child with its mark, which goes first: while the handle is
// open the child's id names it and no other.
struct MarkedStart {
  ChildStart started;
  ChildMark mark;
};

// One start through the gate, the child marked before the step ends.
ChildStart gated_start(const std::function<ChildStart()>& start, ChildMark& mark) {
  StartStep step;
  ChildStart started = start();
  if (started.child) mark.set(*started.child);
  return started;
}

std::atomic<StatsCommandHook> g_stats_command_hook{nullptr};

bool is_excluded(const std::string& line) {
  for (const std::string& entry : settings().exclusions) {
    if (!entry.empty() && line.find(entry) != std::string::npos) return true;
  }
  return false;
}

void debug_message(const std::string& message) { trace(message); }

// The kill failed: nothing can be trusted to end, so the run must end.
RunOutcome report_unkillable(const std::string& display) {
  std::string message = format("FATAL (errno: %lu): Unable to kill command process %s",
                               platform().last_error(), display.c_str());
  report(message + "\n");
  log_error(message);
  debug_message(message);
  return RunOutcome::kill_failed;
}

// Waits for a started child under the command time-out; kills its tree on
// time-out.
RunOutcome wait_or_kill(ChildProcess& child, const std::string& display) {
  ChildProcess::Wait waited =
      child.wait(static_cast<unsigned long>(settings().cmd_timeout < 0 ? 0 : settings().cmd_timeout));
  if (waited != ChildProcess::Wait::timed_out) return RunOutcome::completed;
  debug_message(format("WARNING: Timed out on command: %s. Terminating the command process...",
                       display.c_str()));
  if (!kill_process_tree(child)) return report_unkillable(display);
  return RunOutcome::timed_out_killed;
}

// A child the system could not create is tried again a few times: under load
// (a full desktop heap, error 1359 under Wine) the next attempt often works.
// Every failed attempt is logged.
constexpr unsigned long kStartBackoffMs[] = {100, 300, 1000};
constexpr std::size_t kStartRetries = sizeof kStartBackoffMs / sizeof kStartBackoffMs[0];

// The interpreter's status when it could not start the command it was
// given. A controller's client is there (the probe reached it through it),
// so that means the host refused the start for the moment, as Wine's cmd
// does when processes are started fast beside it.
constexpr unsigned long kInterpreterCouldNotStart = 9009;

// Starts the child, retrying, and waits for it under the time-out. With
// retry_unstarted, an interpreter that could not start the client is run
// again after the same pauses.
RunOutcome start_and_wait(const std::function<ChildStart()>& start, const std::string& display,
                          bool retry_unstarted = false) {
  for (std::size_t retry = 0;; ++retry) {
    MarkedStart run;
    run.started = start_with_retries([&] { return gated_start(start, run.mark); }, display);
    if (!run.started.child) return RunOutcome::not_started;
    ChildProcess& child = *run.started.child;
    RunOutcome outcome = wait_or_kill(child, display);
    if (!retry_unstarted || outcome != RunOutcome::completed) return outcome;
    if (again_after_unstarted_client(child, retry, display)) continue;
    if (child.exit_code() != kInterpreterCouldNotStart) return outcome;
    // The client never ran on the last try either: the command went
    // unsent, and must not read as done.
    log_error(format("ERROR (%lu): Failed to create process to execute command %s",
                     kInterpreterCouldNotStart, display.c_str()));
    return RunOutcome::not_started;
  }
}

// The interpreter, waited for without limit. In a lane its output goes
// into the lane's files like every child's; on the main thread it is a
// marked child, so that the Ctrl-C handler can end it.
int interpret(const std::string& line) {
  ChildStreams streams = current_child_streams();
  if (streams.inherited() && !on_main_thread()) return platform().run_interpreter(line);
  MarkedStart run;
  run.started = gated_start([&] { return platform().start_interpreter(line, streams); }, run.mark);
  if (!run.started.child) return -1;
  run.started.child->wait(kWaitForever);
  return static_cast<int>(run.started.child->exit_code().value_or(static_cast<unsigned long>(-1)));
}

}  // namespace

ChildStart start_with_retries(const std::function<ChildStart()>& start, const std::string& display) {
  for (std::size_t retry = 0;; ++retry) {
    ChildStart started = start();
    if (started.child) return started;
    log_error(format("ERROR (%lu): Failed to create process to execute command %s", started.error,
                     display.c_str()));
    if (retry == kStartRetries) return started;
    platform().sleep_ms(kStartBackoffMs[retry]);
  }
}

bool again_after_unstarted_client(ChildProcess& child, std::size_t retry, const std::string& display) {
  if (child.exit_code() != kInterpreterCouldNotStart || retry == kStartRetries) return false;
  log_error(format("ERROR (%lu): Failed to create process to execute command %s",
                   kInterpreterCouldNotStart, display.c_str()));
  platform().sleep_ms(kStartBackoffMs[retry]);
  return true;
}

MaybeEnd run_end_after(RunOutcome outcome) {
  if (outcome == RunOutcome::kill_failed) return RunEnd{1, true};
  return std::nullopt;
}

void install_stats_command_hook(StatsCommandHook hook) { g_stats_command_hook = hook; }

bool kill_process_tree(ChildProcess& child) {
  unsigned long pid = child.pid();
  report(format("Killing process tree at PID: %lu...\n", pid));
  flush_all();
  interpret(format("taskkill /PID %lu /T /F", pid));
  platform().sleep_ms(kKillSettleMs);
  if (child.still_active()) {
    std::string message =
        format("Unable to kill process tree rooted at PID %lu using Windows command: 'taskkill'", pid);
    report("FATAL: " + message + "\n");
    report_error("FATAL: " + message + "\n");
    return false;
  }
  log_error(format("Successfully killed process tree at root PID: %lu", pid));
  return true;
}

// Windows' cmd ends a command at a line feed, Wine's echoes it: every line
// loses its trailing line ends so that both give the same report.
RunOutcome run_process(const std::string& command_line, const ControllerRecord* controller) {
  pass_gate();
  std::string line = without_line_ends(command_line);
  std::string display = masked(line);

  if (is_excluded(line)) {
    report("Excluded: " + display + "\n");
    std::string message = "Command excluded: " + display;
    log_error(message);
    debug_message(message);
    return RunOutcome::excluded;
  }
  if (running_service_flags().legacy_mode == 1) {
    if (StatsCommandHook hook = g_stats_command_hook.load()) hook(controller, line);
  }
  log_error(display);

  flush_all();
  ChildStreams streams = current_child_streams();
  return start_and_wait([&] { return platform().start_child(line, streams); }, display,
                        controller != nullptr);
}

int shell(const std::string& command_line) {
  pass_gate();
  flush_all();
  int status = interpret(without_line_ends(command_line));
  flush_all();
  return status;
}

RunOutcome shell_with_timeout(const std::string& command_line, const ControllerRecord* controller) {
  pass_gate();
  std::string line = without_line_ends(command_line);
  std::string display = masked(line);
  flush_all();
  ChildStreams streams = current_child_streams();
  RunOutcome outcome = start_and_wait(
      [&] { return platform().start_interpreter(line, streams); }, display, controller != nullptr);
  if (outcome == RunOutcome::timed_out_killed) {
    log_error(format("WARNING: Timed out on command: %s. Terminating the command process...",
                     display.c_str()));
  }
  return outcome;
}

}  // namespace orvex
