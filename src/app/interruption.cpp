#include "app/interruption.h"

#include "app/banners.h"
#include "app/driver.h"
#include "app/lanes.h"
#include "app/phases.h"
#include "core/error_log.h"
#include "core/output.h"
#include "core/time_stamps.h"
#include "exec/process_runner.h"
#include "exec/working_files.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {

constexpr unsigned long kSelfKillSettleMs = 500;

}  // namespace

const char* client_module() { return settings().ssh ? "plink.exe" : "rsh.exe"; }

unsigned long kill_processes_by_name(const std::string& name) {
  unsigned long last = 0;
  for (const ProcessEntry& entry : platform().list_processes()) {
    if (entry.base_name.compare(0, name.size(), name) != 0) continue;
    last = entry.pid;
    platform().terminate_process(entry.pid, 1);
  }
  return last;
}

void kill_own_process_tree() {
  unsigned long pid = platform().own_pid();
  report(format("Killing main process tree at PID: %lu...\n", pid));
  shell(format("taskkill /PID %lu /T /F", pid));
  platform().sleep_ms(kSelfKillSettleMs);
  std::string message =
      format("Unable to kill process tree rooted at PID %lu using Windows command: 'taskkill'", pid);
  report("FATAL: " + message + "\n");
  report_error("FATAL: " + message + "\n");
  end_process(-1);
}

bool console_control_handler(ConsoleEvent event) {
  if (event != ConsoleEvent::ctrl_c) return false;
  ProcessState& state = process_state();
  // A second Ctrl-C while the first is being handled is swallowed, so that
  // the default handling cannot cut the clean-up short.
  if (state.handler_running.exchange(true)) return true;
  begin_interruption_limit();

  // Lanes first: what they wrote up to now belongs before the handler's
  // own lines, as a controller's lines do in a run one by one.
  stop_lanes_and_copy();
  log_error("Orvex caught signal; quitting...");
  progress("Caught signal; quitting...\n");
  progress("Killing background processes...\n");
  kill_processes_by_name(client_module());

  if (state.in_sampling_wait.load()) {
    progress("Woke between prestats and poststats- attempting poststats\n");
    if (MaybeEnd end = poststats_phase()) end_process(finish_run(*end));
    if (settings().iterations > 1) print_iteration_banner("END", state.current_iteration);
  }

  progress("Appending error log...\n");
  // Before start-up made the temp directory there is no log to copy.
  if (!state.error_log.empty()) {
    if (MaybeEnd end = run_end_after(append_error_log_section())) end_process(finish_run(*end));
    remove_temp_directory();
  }
  progress("Done!\n");
  flush_all();
  return false;
}

}  // namespace orvex
