#include "app/interruption.h"

#include "app/banners.h"
#include "app/driver.h"
#include "app/lanes.h"
#include "app/phases.h"
#include "core/error_log.h"
#include "core/lane_output.h"
#include "core/main_thread_gate.h"
#include "core/output.h"
#include "core/shell_dialect.h"
#include "core/time_stamps.h"
#include "exec/password_file.h"
#include "exec/process_runner.h"
#include "exec/shared_connections.h"
#include "exec/working_files.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {

constexpr unsigned long kSelfKillSettleMs = 500;
// How long the handler waits for the main thread's interrupted child to be
// gone; an ended tree takes a moment to go, a stuck one must not hold the
// report back for ever.
constexpr long long kChildGoneLimitMs = 10000;
constexpr unsigned long kChildGonePollMs = 50;
// After a console close the whole end must fit in about five seconds.
constexpr long long kHurriedChildGoneLimitMs = 1000;

// The interrupted command's tree ends, and the handler waits until the main
// thread has seen it go: until then its output is still on the way and its
// interpreter holds the error log. A child marked in its place (the
// taskkill of a timed-out command) is ended in turn.
void end_main_child_tree(const CommandSink& sink, long long limit_ms) {
  const long long deadline = platform().monotonic_ms() + limit_ms;
  unsigned long ended = 0;
  for (;;) {
    unsigned long pid = with_main_child([&](unsigned long child) {
      if (child == ended) return;
      const std::string null = dialect().null_device();
      platform().run_interpreter(dialect().tree_kill(child) + " > " + null + " 2> " + null);
      ended = child;
    });
    if (pid == 0) return;
    if (platform().monotonic_ms() >= deadline) {
      log_error(sink, format("WARNING: The interrupted command's process %lu did not end", pid));
      return;
    }
    platform().sleep_ms(kChildGonePollMs);
  }
}

}  // namespace

std::string client_module() {
  return dialect().client(settings().ssh ? RemoteClient::plink : RemoteClient::rsh);
}

unsigned long kill_processes_by_name(const std::string& name) {
  unsigned long last = 0;
  for (const ProcessEntry& entry : platform().list_processes()) {
    if (entry.base_name.compare(0, name.size(), name) != 0) continue;
    last = entry.pid;
    platform().terminate_process(entry.pid, 1);
  }
  return last;
}

void kill_own_process_tree(const CommandSink& sink) {
  unsigned long pid = platform().own_pid();
  report(sink, format("Killing main process tree at PID: %lu...\n", pid));
  shell(sink, dialect().tree_kill(pid));
  platform().sleep_ms(kSelfKillSettleMs);
  report_unkillable_tree(sink, pid);
  end_process(-1);
}

ConsoleEnding console_ending(ConsoleEvent event) {
  switch (event) {
    case ConsoleEvent::ctrl_c:
    case ConsoleEvent::ctrl_break:
      return ConsoleEnding::whole;
    case ConsoleEvent::close:
    case ConsoleEvent::logoff:
    case ConsoleEvent::shutdown:
      return ConsoleEnding::hurried;
    case ConsoleEvent::other:
      break;
  }
  return ConsoleEnding::none;
}

bool handle_console_event(ConsoleEvent event) {
  const ConsoleEnding ending = console_ending(event);
  if (ending == ConsoleEnding::none) return false;
  const bool hurried = ending == ConsoleEnding::hurried;
  ProcessState& state = process_state();
  // The handler's thread is no lane: it writes into the run's own output,
  // through a sink of its own, since the main thread may still be setting
  // the section label of the run's sink when the handler sets its own.
  CommandSink sink(nullptr, state.error_log, state.temp_dir, state.service_flags);
  // A second event while the first is being handled is swallowed, so that
  // the default handling cannot cut the clean-up short. From here on no
  // child of the main thread starts.
  unsigned long interrupted = 0;
  if (!take_over(state.handler_running, &interrupted)) {
    // The system ends us soon after a close: the password goes at once.
    if (hurried) remove_password_file();
    return true;
  }
  begin_interruption_limit();
  if (hurried) {
    // A few seconds are all the system grants: the password goes and the
    // run's processes end at once, then the error log reaches the report;
    // a temp folder left by a cut-short end is swept by the next run.
    remove_password_file();
    platform().end_own_children();
  }
  if (interrupted != 0) {
    end_main_child_tree(sink, hurried ? kHurriedChildGoneLimitMs : kChildGoneLimitMs);
  }

  // Lanes first: what they wrote up to now belongs before the handler's
  // own lines, as a controller's lines do in a run one by one.
  stop_lanes_and_copy(sink);
  // The holders go before the temp folder does; the handler's own
  // commands connect one by one.
  end_all_sharing(sink);
  log_error(sink, "Orvex caught signal; quitting...");
  progress(sink, "Caught signal; quitting...\n");
  progress(sink, "Killing background processes...\n");
  // Ours alone: another run's clients, or an operator's own sessions, are
  // none of this run's business.
  platform().end_own_children();

  if (state.in_sampling_wait.load() && hurried) {
    log_error(sink, "WARNING: The console or the session is closing: the interrupted iteration's "
                    "poststats are not collected");
  } else if (state.in_sampling_wait.load()) {
    progress(sink, "Woke between prestats and poststats- attempting poststats\n");
    if (MaybeEnd end = poststats_phase(sink)) end_process(finish_run(sink, *end));
    if (settings().iterations > 1) print_iteration_banner(sink, "END", state.current_iteration);
  }

  progress(sink, "Appending error log...\n");
  // Before start-up made the temp directory there is no log to copy.
  if (!state.error_log.empty()) {
    if (MaybeEnd end = run_end_after(append_error_log_section(sink))) {
      end_process(finish_run(sink, *end));
    }
    remove_temp_directory(sink);
  }
  progress(sink, "Done!\n");
  flush_all();
  return false;
}

bool console_control_handler(ConsoleEvent event) {
  // A repeated event is swallowed; unknown ones are left to the system.
  if (handle_console_event(event)) {
    // Returning from a close ends the process at once: the clean-up under
    // way gets what is left of the system's few seconds instead.
    if (console_ending(event) == ConsoleEnding::hurried) hold_forever();
    return true;
  }
  if (console_ending(event) == ConsoleEnding::none) return false;
  // The status Windows gives a program ended by Ctrl-C, under Wine too, so
  // that a caller can tell an interrupted run from a complete one.
  end_process(kExitInterrupted);
}

}  // namespace orvex
