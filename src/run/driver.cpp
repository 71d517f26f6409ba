/*
 * Takes one collection from the command line to the end of the process. start_up() fills the
 * settings and the controller table, the controllers are probed, and then each iteration takes a
 * first snapshot, starts the background samplers, waits out the sampling period and takes a second
 * snapshot. The steps pass their data through process_state() and settings() rather than through
 * arguments, so the settings must be parsed before anything reads them and state.current must be
 * set before a controller's commands run. A config-only run leaves this path early:
 * prestats_phase() calls poststats_phase() itself and ends the process.
 */
#include "run/driver.h"

#include <cstdio>

#include "background/samplers.h"
#include "catalogue/poststats_catalogue.h"
#include "catalogue/prestats_catalogue.h"
#include "catalogue/stats_instances.h"
#include "catalogue/tanvel_expansion.h"
#include "discovery/probe.h"
#include "discovery/services.h"
#include "exec/command_forms.h"
#include "exec/error_log.h"
#include "exec/long_commands.h"
#include "exec/process_runner.h"
#include "host/host_commands.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"
#include "platform/platform.h"
#include "run/command_line.h"
#include "run/config_rhythm.h"
#include "run/interruption.h"
#include "run/output.h"
#include "run/settings_summary.h"
#include "run/time_stamps.h"
#include "run/usage.h"
#include "run/working_files.h"

namespace orvex {

namespace {

constexpr unsigned long kAfterPrestatsPauseMs = 500;
// Floor for the pause between iterations: an interval of 0 minutes still gives 10 seconds, while 1
// minute gives the full 60.
constexpr int kShortestPauseSeconds = 10;

// An empty name would leave banners and temp paths without their target.
std::string choose_host_name() {
  // The environment variable wins over the platform's own answer, and an empty one counts as
  // unset. Both are cut to limits::kText characters.
  auto name_set = platform().environment("computername");
  if (name_set && !name_set->empty()) return name_set->substr(0, limits::kText);
  std::string name = platform().computer_name();
  return name.empty() ? std::string("localhost") : name.substr(0, limits::kText);
}

// The platform's sleep takes 32 bits of milliseconds; long periods go in pieces.
void sleep_long(long long ms) {
  // One hour. A wait of 5,410,000 ms (90 minutes and 10 seconds) becomes one piece of 3,600,000
  // and one of 1,810,000; zero or less returns at once.
  constexpr long long kPiece = 3600000;
  while (ms > 0) {
    long long piece = ms < kPiece ? ms : kPiece;
    platform().sleep_ms(static_cast<unsigned long>(piece));
    ms -= piece;
  }
}

void print_iteration_banner(const char* which, int iteration) {
  shell(format("echo =-=-=-=-=-= %s Iteration %d =-=-=-=-=-= %s\n", which, iteration,
               gmt_stamp().c_str()));
  print_epoch();
}

// Both ways a run can finish call this before remove_temp_directory(); keep that order, since the
// log is read from disk here.
void copy_error_log_into_report() {
  ProcessState& state = process_state();
  report("=-=-=-=-=-= CONFIG " + state.host_name + " POSTSTATS =-=-=-=-=-= ERROR LOG\n");
  run_process("cmd /C \"type " + command_path(state.error_log) + "\"");
}

void start_up(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  mark_main_thread();
  ProcessState& state = process_state();
  state.worker_count = 0;
  state.host_name = choose_host_name();
  // Has to come before parsing, which puts the controller names into this table.
  state.controllers.records.clear();
  platform().install_console_handler(console_control_handler);
  parse_command_line(argc, argv);
  trace("Parsed options");
  // Checked after the whole command line is read, so the order in which conflicting options were
  // given does not matter.
  check_option_conflicts();
  print_version_line();
}

void probe_controllers() {
  ProcessState& state = process_state();
  // Iterates by reference: the probe works on the record in the table, and state.current points at
  // that same element, which must stay in place while it is current.
  for (ControllerRecord& record : state.controllers.records) {
    state.current = &record;
    record.vkx_rebuild = 1;
    trace("Get filer config", record.name);
    probe_controller(record);
  }
}

// A pretend run only echoes the period. Otherwise the length depends on the workers: with none the
// main thread sleeps, with some it lasts until wait_for_workers() returns.
void sampling_period(int iteration) {
  ProcessState& state = process_state();
  const RunSettings& s = settings();
  if (s.pretend) {
    shell(format("echo Sleep: %d \n", s.time));
    return;
  }
  state.in_sampling_wait = true;
  if (state.worker_count < 1) {
    // Minutes to milliseconds plus ten seconds, so a time of 1 sleeps 70,000 ms. The cast comes
    // first because an int product would overflow from 35,792 minutes.
    sleep_long(static_cast<long long>(s.time) * 60000 + 10000);
  } else {
    if (s.debug) report_error(format("DEBUG: Waiting on the completion of %d threads...\n",
                                     state.worker_count));
    log_error(format("Itr: %d Waiting on the completion of %d threads...", iteration,
                     state.worker_count));
    wait_for_workers();
  }
  // The flag covers only the wait itself and is lowered before an interruption is dealt with.
  state.in_sampling_wait = false;
  hold_if_interrupted();
}

void run_iterations(ConfigRhythm& rhythm) {
  ProcessState& state = process_state();
  RunSettings& s = settings();
  for (int iteration = 1; iteration <= s.iterations; ++iteration) {
    state.current_iteration = iteration;
    // Tested only here, so an iteration that has begun runs to its end even when it passes the
    // deadline.
    if (!s.force_iterations && platform().now_seconds() > state.run_deadline) break;
    // The list belongs to one iteration; files left in it would be typed into the next iteration's
    // report again and use up its room.
    state.temp_files.clear();
    if (s.iterations > 1) {
      progress(format("Begin Iteration %d\n", iteration));
      print_iteration_banner("BEGIN", iteration);
    }
    // The answer is written back to the settings, so the next iteration passes in the value chosen
    // here, not the one from the command line.
    s.perf_only = rhythm.perf_only_for(iteration, s.perf_only);

    log_error(format("=== BEGIN PRESTATS FOR ITERATION %d AT %s", iteration, gmt_stamp().c_str()));
    prestats_phase();
    log_error(format("=== END PRESTATS FOR ITERATION %d AT %s", iteration, gmt_stamp().c_str()));

    progress(format("Sleep for %d minutes...\n", s.time));
    trace("Main thread sleeping");
    sampling_period(iteration);
    trace("Main thread woke");
    log_error(format("Itr: %d Main thread woke!", iteration));

    log_error(format("=== BEGIN POSTSTATS FOR ITERATION %d AT %s", iteration, gmt_stamp().c_str()));
    poststats_phase();
    log_error(format("=== END POSTSTATS FOR ITERATION %d AT %s", iteration, gmt_stamp().c_str()));

    if (s.iterations > 1) {
      progress(format("End Iteration %d\n", iteration));
      print_iteration_banner("END", iteration);
      // No pause follows the last iteration.
      if (iteration != s.iterations) {
        long long pause = static_cast<long long>(s.iter_interval) * 60;
        if (pause < kShortestPauseSeconds) pause = kShortestPauseSeconds;
        progress(format("Sleeping %lld seconds\n", pause));
        sleep_long(pause * 1000);
      }
    }
  }
}

[[noreturn]] void end_of_run() {
  ProcessState& state = process_state();
  const RunSettings& s = settings();
  if (s.kill_all && kill_processes_by_name(s.ssh ? "plink.exe" : "rsh.exe") != 0) {
    trace("Killed rsh...");
  }
  report_long_commands();
  copy_error_log_into_report();
  remove_temp_directory();
  report("=-=-= Orvex Execution Statistics -=-=-=-=\n");
  report(format("  Total Running Time: %lld seconds\n", platform().now_seconds() - state.run_start));
  progress("Done\n");
  trace("Main thread complete\n");
  if (s.kill_tree) kill_own_process_tree();
  end_process(0);
}

// Each controller as the current one, in table order.
template <typename Body>
void for_each_controller(Body body) {
  ProcessState& state = process_state();
  for (ControllerRecord& record : state.controllers.records) {
    // detect_services() and the catalogues are called without a record, so the current controller
    // must be set before the body runs.
    state.current = &record;
    body(record);
  }
}

}  // namespace

// Works in two passes: every snapshot, controllers and then host, is finished before the first
// sampler starts, so no sampler runs during this phase's snapshots. Does not return in a
// config-only run.
void prestats_phase() {
  ProcessState& state = process_state();
  const RunSettings& s = settings();
  trace("Prestat- ");
  create_target_directories();
  trace(" -Created temp dir");
  if (s.pretend) {
    report_error(format("PERF_ONLY: %d  CONF_ONLY: %d\n", s.perf_only, s.config_only));
  }
  if (!s.config_only) {
    report("=-=-=-=-=-= PERF " + state.host_name + " PRESTATS =-=-=-=-=-= date\n");
    report(gmt_stamp() + "\n");
  }
  if (s.filer_targets_given) {
    trace(" -Filer prestats- ");
    for_each_controller([&](ControllerRecord& record) {
      // Drops the instances of the previous iteration before this one adds its own.
      record.stats_instances.clear();
      progress("Checking filer " + record.name + "\n");
      detect_services();
      trace("  -Check license");
      report("=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= " + record.name + "\n");
      progress("Prestats on " + record.name + "; OS: " + record.release_label + "\n");
      run_prestats_catalogue();
      trace("  -Prestat filer");
      // Call 1 follows the catalogue here and call 2 precedes it in poststats_phase(), so neither
      // catalogue falls between the two. Legacy controllers skip both.
      if (!record.legacy_mode) run_main_stats_instance(1);
      report("=-=-=-=-=-= END PRESTATS =-=-=-=-=-= " + record.name + "\n");
      if (s.do_tanvel) run_tanvel_commands("PRESTATS");
    });
  }
  if (s.host_capture) {
    trace(" -Host prestats- ");
    report("=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= " + state.host_name + "\n");
    run_host_prestats();
    trace("  -Prestat host");
    progress("Prestats on " + state.host_name + "\n");
    report("=-=-=-=-=-= END PRESTATS =-=-=-=-=-= " + state.host_name + "\n");
  }
  if (s.filer_targets_given) {
    for_each_controller([&](ControllerRecord&) {
      detect_services();
      start_controller_samplers();
    });
  }
  if (s.host_capture) {
    start_host_background();
    trace("  -Prestat host background");
  }
  // No sampling wait: the second snapshot follows directly. Ending here also skips further
  // iterations and everything in end_of_run(), including its statistics and the kill options.
  if (s.config_only) {
    poststats_phase();
    trace(" -Config only; quitting ");
    copy_error_log_into_report();
    remove_temp_directory();
    trace(" -Destroy tmp dir");
    end_process(0);
  }
  platform().sleep_ms(kAfterPrestatsPauseMs);
}

void poststats_phase() {
  ProcessState& state = process_state();
  const RunSettings& s = settings();
  trace("Poststat- ");
  if (s.host_capture) {
    trace(" -Host poststats- ");
    progress("Host poststat\n");
    report("=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= " + state.host_name + "\n");
    run_host_poststats();
    trace("  -Poststat host");
    trace("  -Poststat host background");
    dump_temp_files(state.host_name);
    report("=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= " + state.host_name + "\n");
  }
  if (s.filer_targets_given) {
    trace(" -Filer poststats- ");
    for_each_controller([&](ControllerRecord& record) {
      detect_services();
      trace("  -Check license");
      report("=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= " + record.name + "\n");
      progress("Poststats on " + record.name + "; OS: " + record.release_label + "\n");
      if (!record.legacy_mode) run_main_stats_instance(2);
      run_poststats_catalogue();
      trace("  -Poststat filer");
      // Comes before the dump, so that the background work is finished when its files are typed
      // into the report.
      finish_controller_background();
      trace("  -Poststat filer background");
      dump_temp_files(record.name);
      report("=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= " + record.name + "\n");
      if (s.do_tanvel) run_tanvel_commands("POSTSTATS");
    });
  }
  if (!s.config_only) {
    report("=-=-=-=-=-= PERF " + state.host_name + " POSTSTATS =-=-=-=-=-= date\n");
    report(gmt_stamp() + "\n");
  }
}

void run_orvex(int argc, char** argv) {
  start_up(argc, argv);
  ProcessState& state = process_state();
  RunSettings& s = settings();
  ConfigRhythm rhythm(s.iterations, s.perf_only);
  setup_temp_directory();
  print_settings_summary(argc, argv);
  probe_controllers();
  // Taken after the probes, so their time counts neither towards the deadline nor in the reported
  // running time.
  state.run_start = platform().now_seconds();
  // With a time of 5, an interval of 10 and 3 iterations this is (5 + 10) * 3 * 60 = 2700 seconds.
  long long expected =
      (static_cast<long long>(s.time) + s.iter_interval) * static_cast<long long>(s.iterations) * 60;
  state.run_deadline = state.run_start + expected;
  trace(format("Expected running time %lld seconds", expected));
  run_iterations(rhythm);
  end_of_run();
}

}  // namespace orvex
