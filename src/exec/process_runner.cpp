#include "exec/process_runner.h"

#include <atomic>
#include <functional>
#include <optional>

#include "core/error_log.h"
#include "core/lane_output.h"
#include "core/main_thread_gate.h"
#include "core/masking.h"
#include "core/output.h"
#include "core/shell_dialect.h"
#include "core/text.h"
#include "core/thread_role.h"
#include "exec/shared_connections.h"
#include "orvex/process_state.h"
#include "platform/platform.h"

namespace orvex {

namespace {

constexpr unsigned long kKillSettleMs = 500;

// Starts a child the calling thread then waits for, and marks it while it
// runs: a lane's through the sink's lane (a run that ends early ends the
// lanes' children), the main thread's as its child (the Ctrl-C handler ends
// it).
// Every start passes the gate in one step with the handler's take-over. A
// child started while another is marked (the taskkill of a timed-out one)
// hands the main thread's mark back when it is done.
class ChildMark {
 public:
  explicit ChildMark(const CommandSink& sink)
      : sink_(sink), lane_(sink.lane()), main_(lane_ == nullptr && on_main_thread()) {}
  ~ChildMark() {
    if (lane_ != nullptr && lane_pid_ != 0) lane_->child_done(lane_pid_);
    if (marked_main_) mark_main_child(previous_);
  }
  ChildMark(const ChildMark&) = delete;
  ChildMark& operator=(const ChildMark&) = delete;

  ChildStart start(const std::function<ChildStart()>& start) {
    if (lane_ != nullptr) {
      std::optional<ChildStart> started;
      {
        StartStep step(sink_);
        started = lane_->start_child(start);
      }
      // A frozen lane stops here, once the step has let go.
      if (!started) hold_forever();
      if (started->child) lane_pid_ = started->child->pid();
      return std::move(*started);
    }
    StartStep step(sink_);
    ChildStart started = start();
    if (started.child && main_) {
      if (!marked_main_) previous_ = main_child();
      marked_main_ = true;
      mark_main_child(started.child->pid());
    }
    return started;
  }

 private:
  const CommandSink& sink_;
  LaneOutput* lane_;
  bool main_;
  unsigned long lane_pid_ = 0;
  bool marked_main_ = false;
  unsigned long previous_ = 0;
};

// A started child with its mark, which goes first: while the handle is
// open the child's id names it and no other.
struct MarkedStart {
  explicit MarkedStart(const CommandSink& sink) : mark(sink) {}
  ChildStart started;
  ChildMark mark;
};

bool is_excluded(const std::string& line) {
  for (const std::string& entry : settings().exclusions) {
    if (!entry.empty() && line.find(entry) != std::string::npos) return true;
  }
  return false;
}

// The kill failed: nothing can be trusted to end, so the run must end.
RunOutcome report_unkillable(const CommandSink& sink, const std::string& display) {
  std::string message = format("FATAL (errno: %lu): Unable to kill command process %s",
                               platform().last_error(), display.c_str());
  report(sink, message + "\n");
  log_error(sink, message);
  trace(sink, message);
  return RunOutcome::kill_failed;
}

// A start refused by the system, or by the interpreter that was to start
// the client, reads the same in the error log.
void log_failed_start(const CommandSink& sink, unsigned long error, const std::string& display) {
  log_error(sink, format("ERROR (%lu): Failed to create process to execute command %s", error,
                         display.c_str()));
}

// Waits for a started child at most limit_ms; kills its tree on time-out.
RunOutcome wait_or_kill(const CommandSink& sink, ChildProcess& child, const std::string& display,
                        unsigned long limit_ms) {
  ChildProcess::Wait waited = child.wait(limit_ms);
  if (waited != ChildProcess::Wait::timed_out) return RunOutcome::completed;
  ++process_state().tally.commands_timed_out;
  trace(sink, format("WARNING: Timed out on command: %s. Terminating the command process...",
                     display.c_str()));
  if (!kill_process_tree(sink, child)) return report_unkillable(sink, display);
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

// Starts the child, retrying, and waits for it at most limit_ms. With
// retry_unstarted, an interpreter that could not start the client is run
// again after the same pauses.
// *status: the child's exit status once it completed.
RunOutcome start_and_wait(const CommandSink& sink, const std::function<ChildStart()>& start,
                          const std::string& display, bool retry_unstarted, unsigned long limit_ms,
                          std::optional<unsigned long>* status = nullptr) {
  for (std::size_t retry = 0;; ++retry) {
    MarkedStart run(sink);
    run.started = start_with_retries(sink, [&] { return run.mark.start(start); }, display);
    if (!run.started.child) {
      ++process_state().tally.commands_failed;
      return RunOutcome::not_started;
    }
    ChildProcess& child = *run.started.child;
    RunOutcome outcome = wait_or_kill(sink, child, display, limit_ms);
    if (status != nullptr) *status = child.exit_code();
    if (!retry_unstarted || outcome != RunOutcome::completed) return outcome;
    if (again_after_unstarted_client(sink, child, retry, display)) continue;
    if (child.exit_code() != kInterpreterCouldNotStart) return outcome;
    // The client never ran on the last try either: the command went
    // unsent, and must not read as done.
    log_failed_start(sink, kInterpreterCouldNotStart, display);
    ++process_state().tally.commands_failed;
    return RunOutcome::not_started;
  }
}

// What is left for a controller command of the limit, after a Ctrl-C;
// nothing once the time is up.
std::optional<unsigned long> limit_after_interruption(unsigned long limit_ms) {
  const long long until = process_state().controller_commands_until_ms.load();
  if (until == 0) return limit_ms;
  const long long left = until - platform().monotonic_ms();
  if (left <= 0) return std::nullopt;
  return left < static_cast<long long>(limit_ms) ? static_cast<unsigned long>(left) : limit_ms;
}

RunOutcome not_run_after_interruption(const CommandSink& sink, const std::string& display) {
  log_error(sink, "WARNING: Not run, the interrupted run's time is up: " + display);
  return RunOutcome::timed_out_killed;
}

// A controller command that its controller's shared connection carries
// when there is one: a failure that came of the connection going away is
// run once more on a connection of its own. display is the plain line's,
// so that logs read the same with sharing or without.
// *status: the exit status of the last child that ran.
RunOutcome start_controller_command(const CommandSink& sink, const ControllerRecord* controller,
                                    const std::string& line, const std::string& display,
                                    const std::function<ChildStart(const std::string&)>& start,
                                    unsigned long limit_ms, std::optional<unsigned long>* status) {
  if (controller != nullptr) {
    if (std::optional<std::string> shared = shared_form(sink, *controller, line)) {
      RunOutcome outcome =
          start_and_wait(sink, [&] { return start(*shared); }, display, true, limit_ms, status);
      if (outcome != RunOutcome::completed || !lost_upstream(sink, *controller, *status)) {
        return outcome;
      }
      std::optional<unsigned long> again = limit_after_interruption(limit_ms);
      if (!again) return not_run_after_interruption(sink, display);
      limit_ms = *again;
    }
  }
  return start_and_wait(sink, [&] { return start(line); }, display, controller != nullptr, limit_ms,
                        status);
}

// This run ended the command itself: the Ctrl-C handler the main thread's,
// a run that ends early its lanes', or the report is gone already and the
// run is ending its commands.
bool ended_by_this_run(const CommandSink& sink) {
  if (process_state().handler_running.load() && on_main_thread()) return true;
  if (sink.lane() != nullptr && sink.lane()->frozen()) return true;
  return report_lost();
}

// A controller command that completed although its client was ended from
// outside: what the report holds of it stops short. Until the connection
// check has passed, a client's end is the probe's to judge.
void note_if_client_ended(const CommandSink& sink, const ControllerRecord* controller,
                          const std::string& display, RunOutcome outcome,
                          std::optional<unsigned long> status) {
  if (controller == nullptr || !controller->reached || outcome != RunOutcome::completed ||
      !client_was_ended(status)) {
    return;
  }
  if (ended_by_this_run(sink)) return;
  note_data_lost(sink,
                 "'" + command_in_line(display, *controller) + "' on " + controller->name +
                     ": its client was ended",
                 " (" + display + ")");
}

// The interpreter, waited for without limit. In a lane its output goes
// into the lane's files like every child's; on the main thread it is a
// marked child, so that the Ctrl-C handler can end it.
int interpret(const CommandSink& sink, const std::string& line) {
  ChildStreams streams = child_streams(sink);
  if (streams.inherited() && !on_main_thread()) return platform().run_interpreter(line);
  MarkedStart run(sink);
  run.started = run.mark.start([&] { return platform().start_interpreter(line, streams); });
  if (!run.started.child) return -1;
  run.started.child->wait(kWaitForever);
  return static_cast<int>(run.started.child->exit_code().value_or(static_cast<unsigned long>(-1)));
}

}  // namespace

// A client ended from outside ends with status 1: the code TerminateProcess
// is given by Windows' taskkill /F, Task Manager's End task, another run's
// kill_all and our own tree ends, and the interpreter hands its client's
// status on. rsh returns no remote status, so its 1 is its own end (ended,
// or cut off from the controller): the command's output stops short either
// way. plink returns the remote command's status, and a controller command
// failing with 1 would read the same; controllers answer a failed command
// in text, so a 1 is taken as plink's own end (ended, or its connection
// lost). Any other status is left as a command that failed. Wine's own
// taskkill ends with 0, which reads as a command that finished.
bool client_was_ended(std::optional<unsigned long> status) {
  return status && platform().status_of_a_killed_child(*status);
}

void note_data_lost(const CommandSink& sink, const std::string& what, const std::string& detail) {
  log_error(sink, "ERROR: Data lost: " + what + detail);
  process_state().tally.losses.add(what);
}

std::string command_in_line(const std::string& line, const ControllerRecord& controller) {
  const std::string prefix = masked(controller.remote_prefix);
  const std::size_t at = prefix.empty() ? std::string::npos : line.find(prefix);
  if (at == std::string::npos) return line;
  const std::size_t open = at + prefix.size();
  if (open >= line.size() || (line[open] != '"' && line[open] != '\'')) return line;
  // cmd's argument stands in double quotes; sh's in single ones, a quote
  // inside written '\''.
  const char quote = line[open];
  const std::string escaped_quote = "'\\''";
  std::string command;
  std::size_t close = open + 1;
  for (;;) {
    const std::size_t end = line.find(quote, close);
    if (end == std::string::npos) return line;
    command += line.substr(close, end - close);
    if (quote != '\'' || line.compare(end, escaped_quote.size(), escaped_quote) != 0) break;
    command += '\'';
    close = end + escaped_quote.size();
  }
  auto trim = [](std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
      text.clear();
      return;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  };
  trim(command);
  std::string priv_prefix = controller.priv_prefix;
  std::string priv_suffix = controller.priv_suffix;
  trim(priv_prefix);
  trim(priv_suffix);
  if (!priv_prefix.empty() && command.rfind(priv_prefix, 0) == 0) {
    command.erase(0, priv_prefix.size());
  }
  if (!priv_suffix.empty() && command.size() >= priv_suffix.size() &&
      command.compare(command.size() - priv_suffix.size(), priv_suffix.size(), priv_suffix) == 0) {
    command.erase(command.size() - priv_suffix.size());
  }
  trim(command);
  return command.empty() ? line : command;
}

ChildStart start_with_retries(const CommandSink& sink, const std::function<ChildStart()>& start,
                              const std::string& display) {
  for (std::size_t retry = 0;; ++retry) {
    ChildStart started = start();
    if (started.child) return started;
    log_failed_start(sink, started.error, display);
    if (retry == kStartRetries) return started;
    platform().sleep_ms(kStartBackoffMs[retry]);
  }
}

bool again_after_unstarted_client(const CommandSink& sink, ChildProcess& child, std::size_t retry,
                                  const std::string& display) {
  if (child.exit_code() != kInterpreterCouldNotStart || retry == kStartRetries) return false;
  log_failed_start(sink, kInterpreterCouldNotStart, display);
  platform().sleep_ms(kStartBackoffMs[retry]);
  return true;
}

unsigned long command_limit_ms(CommandLimit kind, const RunSettings& run) {
  const long long timeout = run.cmd_timeout < 0 ? 0 : run.cmd_timeout;
  long long limit = timeout;
  if (kind == CommandLimit::growing_copy) {
    // A counter dump, a profile or a trace file grows with the time it
    // covered and comes over the remote shell at its pace: twice the
    // command time-out, and ten seconds more for every minute of sampling.
    constexpr long long kPerSamplingMinuteMs = 10000;
    const long long minutes = run.time < 0 ? 0 : run.time;
    limit = 2 * timeout + kPerSamplingMinuteMs * minutes;
  }
  // Below the platform's "wait for ever".
  constexpr long long kLongestWaitMs = 0x7fffffffLL;
  return static_cast<unsigned long>(limit < kLongestWaitMs ? limit : kLongestWaitMs);
}

void begin_interruption_limit() {
  const long long until = platform().monotonic_ms() +
                          static_cast<long long>(command_limit_ms(CommandLimit::growing_copy, settings()));
  long long none = 0;
  process_state().controller_commands_until_ms.compare_exchange_strong(none, until);
}

MaybeEnd run_end_after(RunOutcome outcome) {
  if (outcome == RunOutcome::kill_failed || outcome == RunOutcome::report_lost) {
    return RunEnd::failed_removing_temp();
  }
  return std::nullopt;
}

void install_stats_command_hook(StatsCommandHook hook) {
  process_state().hooks.stats_command = hook;
}

std::optional<unsigned long> run_for_status(const CommandSink& sink, const std::string& command_line) {
  pass_gate(sink);
  if (report_lost()) return std::nullopt;
  std::string line = without_line_ends(command_line);
  std::optional<unsigned long> limit =
      limit_after_interruption(command_limit_ms(CommandLimit::ordinary, settings()));
  if (!limit) return std::nullopt;
  const ChildStreams discarded{dialect().null_device(), dialect().null_device()};
  std::optional<unsigned long> status;
  RunOutcome outcome = start_and_wait(sink, [&] { return platform().start_child(line, discarded); },
                                      masked(line), false, *limit, &status);
  if (outcome != RunOutcome::completed) return std::nullopt;
  return status;
}

void report_unkillable_tree(const CommandSink& sink, unsigned long pid) {
  const std::string line =
      format("FATAL: Unable to kill process tree rooted at PID %lu using ", pid) +
      dialect().tree_kill_named() + "\n";
  report(sink, line);
  report_error(sink, line);
}

bool kill_process_tree(const CommandSink& sink, ChildProcess& child) {
  unsigned long pid = child.pid();
  report(sink, format("Killing process tree at PID: %lu...\n", pid));
  flush_all();
  interpret(sink, dialect().tree_kill(pid));
  platform().sleep_ms(kKillSettleMs);
  if (child.still_active()) {
    report_unkillable_tree(sink, pid);
    return false;
  }
  log_error(sink, format("Successfully killed process tree at root PID: %lu", pid));
  return true;
}

// Windows' cmd ends a command at a line feed, Wine's echoes it: every line
// loses its trailing line ends so that both give the same report.
RunOutcome run_process(const CommandSink& sink, const std::string& command_line,
                       const ControllerRecord* controller) {
  pass_gate(sink);
  // A child would write into the report after the hole.
  if (report_lost()) return RunOutcome::report_lost;
  std::string line = without_line_ends(command_line);
  std::string display = masked(line);

  if (is_excluded(line)) {
    report(sink, "Excluded: " + display + "\n");
    ++process_state().tally.commands_excluded;
    std::string message = "Command excluded: " + display;
    log_error(sink, message);
    trace(sink, message);
    return RunOutcome::excluded;
  }
  std::optional<unsigned long> limit = command_limit_ms(CommandLimit::ordinary, settings());
  if (controller != nullptr) limit = limit_after_interruption(*limit);
  if (!limit) return not_run_after_interruption(sink, display);
  if (sink.service_flags().legacy_mode) {
    StatsCommandHook hook = process_state().hooks.stats_command.load();
    if (hook != nullptr) hook(sink, controller, line);
  }
  log_error(sink, display);

  flush_all();
  ChildStreams streams = child_streams(sink);
  std::optional<unsigned long> status;
  RunOutcome outcome = start_controller_command(
      sink, controller, line, display,
      [&](const std::string& run) { return platform().start_child(run, streams); }, *limit,
      &status);
  note_if_client_ended(sink, controller, display, outcome, status);
  return outcome;
}

int shell(const CommandSink& sink, const std::string& command_line) {
  if (report_lost()) return -1;
  return shell_for_cleanup(sink, command_line);
}

int shell_for_cleanup(const CommandSink& sink, const std::string& command_line) {
  pass_gate(sink);
  flush_all();
  int status = interpret(sink, without_line_ends(command_line));
  flush_all();
  return status;
}

RunOutcome shell_with_timeout(const CommandSink& sink, const std::string& command_line,
                              const ControllerRecord* controller) {
  return shell_within(sink, command_line, CommandLimit::ordinary, controller);
}

RunOutcome shell_within(const CommandSink& sink, const std::string& command_line,
                        CommandLimit limit, const ControllerRecord* controller) {
  pass_gate(sink);
  if (report_lost()) return RunOutcome::report_lost;
  std::string line = without_line_ends(command_line);
  std::string display = masked(line);
  std::optional<unsigned long> limit_ms = command_limit_ms(limit, settings());
  if (controller != nullptr) limit_ms = limit_after_interruption(*limit_ms);
  if (!limit_ms) return not_run_after_interruption(sink, display);
  flush_all();
  ChildStreams streams = child_streams(sink);
  std::optional<unsigned long> status;
  RunOutcome outcome = start_controller_command(
      sink, controller, line, display,
      [&](const std::string& run) { return platform().start_interpreter(run, streams); },
      *limit_ms, &status);
  note_if_client_ended(sink, controller, display, outcome, status);
  if (outcome == RunOutcome::timed_out_killed) {
    log_error(sink, format("WARNING: Timed out on command: %s. Terminating the command process...",
                           display.c_str()));
  }
  flush_all();
  // A Ctrl-C that ended the command holds the main thread here, before it
  // reads or reports what the command left.
  pass_gate(sink);
  return outcome;
}

}  // namespace orvex
