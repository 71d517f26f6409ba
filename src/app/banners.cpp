/*
 * Builds the banner lines that divide the report, sending most straight to report() and the
 * iteration banner through a shell echo.
 */
#include "app/banners.h"

#include "core/error_log.h"
#include "core/output.h"
#include "core/time_stamps.h"
#include "exec/command_lines.h"
#include "orvex/process_state.h"

namespace orvex {

void print_phase_banner(const char* edge, const char* phase, const std::string& target) {
  report(format("=-=-=-=-=-= %s %s =-=-=-=-=-= ", edge, phase) + target + "\n");
}

void print_perf_date_banner(const char* phase) {
  report("=-=-=-=-=-= PERF " + process_state().host_name + " " + phase +
         " =-=-=-=-=-= date\n");
  report(gmt_stamp() + "\n");
}

void print_iteration_banner(const char* which, int iteration) {
  shell(format("echo =-=-=-=-=-= %s Iteration %d =-=-=-=-=-= %s\n", which, iteration,
               gmt_stamp().c_str()));
  print_epoch();
}

RunOutcome append_error_log_section() {
  ProcessState& state = process_state();
  // The flush has to come before the type command, which copies the log into the report as it
  // stands at that moment.
  flush_error_log();
  report("=-=-=-=-=-= CONFIG " + state.host_name + " POSTSTATS =-=-=-=-=-= ERROR LOG\n");
  return run_process("cmd /C \"type " + command_path(state.error_log) + "\"");
}

}  // namespace orvex
