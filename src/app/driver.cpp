#include "app/driver.h"

#include <algorithm>
#include <cstdio>

#include "app/banners.h"
#include "app/command_line.h"
#include "app/interruption.h"
#include "app/lanes.h"
#include "app/phases.h"
#include "app/run_summary.h"
#include "app/settings_summary.h"
#include "app/status_ticker.h"
#include "app/temp_room.h"
#include "app/usage.h"
#include "background/samplers.h"
#include "background/worker_table.h"
#include "catalogue/stats_instances.h"
#include "core/error_log.h"
#include "core/main_thread_gate.h"
#include "core/output.h"
#include "core/shell_dialect.h"
#include "core/thread_role.h"
#include "core/time_stamps.h"
#include "discovery/plink_password.h"
#include "discovery/probe.h"
#include "discovery/remote_client.h"
#include "exec/long_commands.h"
#include "exec/password_file.h"
#include "exec/process_runner.h"
#include "exec/shared_connections.h"
#include "exec/working_files.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"
#include "platform/platform.h"

namespace orvex {

namespace {

constexpr int kShortestPauseSeconds = 10;

// An empty name would leave banners and temp paths without their target.
std::string choose_host_name() {
  auto name_set = platform().environment("computername");
  if (name_set && !name_set->empty()) return name_set->substr(0, limits::kText);
  std::string name = platform().computer_name();
  return name.empty() ? std::string("localhost") : name.substr(0, limits::kText);
}

// The platform's sleep takes 32 bits of milliseconds; long periods go in pieces.
void sleep_long(long long ms) {
  constexpr long long kPiece = 3600000;
  // Zero or a negative period returns at once. 90 minutes plus ten seconds, 5410000 ms, becomes
  // pieces of 3600000 and 1810000.
  while (ms > 0) {
    long long piece = ms < kPiece ? ms : kPiece;
    platform().sleep_ms(static_cast<unsigned long>(piece));
    ms -= piece;
  }
}

// What the report can no longer take is not collected: the run ends as
// after any fatal failure, the iteration's workers and their children
// first, since their folder is about to go.
MaybeEnd stop_if_report_lost(const CommandSink& sink) {
  if (!report_lost()) return std::nullopt;
  MaybeEnd unkillable = kill_hung_workers(sink);
  clear_worker_table();
  return unkillable ? unkillable : RunEnd::failed_removing_temp();
}

// Said once, where the operator looks when a killed run left clients behind.
void note_uncontained_children(const CommandSink& sink) {
  const unsigned long error = process_state().containment_error;
  if (error == 0) return;
  const std::string message =
      format("WARNING: The run's processes cannot be tied to its own (%s (0x%lX)): if orvex is "
             "ended outright, its clients go on running",
             platform().error_message(error).c_str(), error);
  log_error(sink, message);
  trace(sink, message);
}

MaybeEnd start_up(const CommandSink& sink, int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  mark_main_thread();
  install_gate(held_when_interrupted);
  install_stats_command_hook(note_stats_command);
  ProcessState& state = process_state();
  state.host_name = choose_host_name();
  state.controllers.records.clear();
  // Before any child starts: a hard kill of ours must take every one along.
  state.containment_error = platform().contain_children();
  platform().install_console_handler(console_control_handler);
  if (MaybeEnd end = parse_command_line(sink, argc, argv)) return end;
  trace(sink, "Parsed options");
  if (MaybeEnd end = check_option_conflicts(sink)) return end;
  print_version_line(sink);
  leave_out_host_without_its_commands(sink);
  return std::nullopt;
}

// The controllers the probe could not reach leave the table; with none
// left the run ends as it would have without --skip_unreachable.
MaybeEnd leave_out_unreachable(const CommandSink& sink) {
  ProcessState& state = process_state();
  std::vector<ControllerRecord>& records = state.controllers.records;
  for (const ControllerRecord& record : records) {
    if (record.unreachable) state.left_out.push_back(record.name);
  }
  if (state.left_out.empty()) return std::nullopt;
  records.erase(std::remove_if(records.begin(), records.end(),
                               [](const ControllerRecord& r) { return r.unreachable; }),
                records.end());
  if (records.empty()) {
    const std::string text = "None of the controllers can be reached. Quitting.";
    report_error(sink, "ERROR: " + text + "\n");
    log_error(sink, "FATAL: " + text);
    return RunEnd::failed_keeping_temp();
  }
  progress(sink, format("Left out %d controller(s) that cannot be reached; going on with %d\n",
                        static_cast<int>(state.left_out.size()), static_cast<int>(records.size())));
  return std::nullopt;
}

MaybeEnd probe_controllers(CommandSink& sink) {
  MaybeEnd end = for_each_controller(sink, [](ControllerRecord& record, ServiceFlags&,
                                              TanvelCommandLists&, CommandSink& sink) {
    record.vkx_rebuild = true;
    trace(sink, "Get filer config", record.name);
    MaybeEnd probed = probe_controller(sink, record, settings());
    // Left out, not the end of the run, when the operator asked for that.
    if (probed && record.unreachable && settings().skip_unreachable) {
      log_error(sink, "Left out " + record.name + ": it cannot be reached (--skip_unreachable)");
      return MaybeEnd{};
    }
    return probed;
  });
  if (end) return end;
  return leave_out_unreachable(sink);
}

std::vector<std::string> unreached_controllers() {
  const ProcessState& state = process_state();
  std::vector<std::string> names = state.left_out;
  for (const ControllerRecord& record : state.controllers.records) {
    if (record.unreachable) names.push_back(record.name);
  }
  return names;
}

// A run that ends because it cannot reach a controller still says why: the
// client's reason in the report's error log, and the summary. A Ctrl-C
// handler that owns the run writes the error log itself.
int end_unreached_run(CommandSink& sink, const RunEnd& end) {
  const std::vector<std::string> unreached = unreached_controllers();
  if (!unreached.empty() && !report_lost() && !process_state().handler_running.load()) {
    // A hung copy of the error log ends the run as it would anywhere else.
    if (MaybeEnd failed = run_end_after(append_error_log_section(sink))) {
      return finish_run(sink, *failed);
    }
    print_unreached_summary(sink, unreached);
  }
  return finish_run(sink, end);
}

MaybeEnd sampling_period(const CommandSink& sink, int iteration) {
  ProcessState& state = process_state();
  const RunSettings& s = settings();
  if (s.pretend) {
    shell(sink, dialect().echo(format("Sleep: %d \n", s.time)));
    return std::nullopt;
  }
  state.in_sampling_wait = true;
  MaybeEnd end;
  const int workers = static_cast<int>(state.workers.size());
  if (workers < 1) {
    sleep_long(static_cast<long long>(s.time) * 60000 + 10000);
  } else {
    if (s.debug) {
      report_error(sink, format("DEBUG: Waiting on the completion of %d threads...\n", workers));
    }
    log_error(sink,
              format("Itr: %d Waiting on the completion of %d threads...", iteration, workers));
    StatusTicker status(s, counted_sampling_ms(s), worker_snapshot());
    end = wait_for_workers(sink, s);
  }
  state.in_sampling_wait = false;
  hold_if_interrupted(sink);
  return end;
}

// A phase between its BEGIN and END lines in the error log; a report that
// can no longer be written ends the run before the END line.
MaybeEnd marked_phase(CommandSink& sink, const char* name, int iteration,
                      MaybeEnd (*phase)(CommandSink&)) {
  log_error(sink, format("=== BEGIN %s FOR ITERATION %d AT %s", name, iteration,
                         gmt_stamp(sink).c_str()));
  if (MaybeEnd end = phase(sink)) return end;
  if (MaybeEnd end = stop_if_report_lost(sink)) return end;
  log_error(sink,
            format("=== END %s FOR ITERATION %d AT %s", name, iteration, gmt_stamp(sink).c_str()));
  return std::nullopt;
}

MaybeEnd run_iteration(CommandSink& sink, int iteration, ConfigRhythm& rhythm) {
  ProcessState& state = process_state();
  const RunSettings& s = settings();
  state.temp_files.clear();
  if (s.iterations > 1) {
    progress(sink, format("Begin Iteration %d\n", iteration));
    print_iteration_banner(sink, "BEGIN", iteration);
  }
  settings_to_set().perf_only = rhythm.perf_only_for(iteration, s.perf_only);

  if (MaybeEnd end = marked_phase(sink, "PRESTATS", iteration, prestats_phase)) return end;

  progress(sink, format("Sleep for %d minutes...\n", s.time));
  trace(sink, "Main thread sleeping");
  if (MaybeEnd end = sampling_period(sink, iteration)) return end;
  if (MaybeEnd end = stop_if_report_lost(sink)) return end;
  trace(sink, "Main thread woke");
  log_error(sink, format("Itr: %d Main thread woke!", iteration));

  if (MaybeEnd end = marked_phase(sink, "POSTSTATS", iteration, poststats_phase)) return end;

  if (s.iterations > 1) {
    progress(sink, format("End Iteration %d\n", iteration));
    print_iteration_banner(sink, "END", iteration);
    if (iteration != s.iterations) {
      long long pause = static_cast<long long>(s.iter_interval) * 60;
      if (pause < kShortestPauseSeconds) pause = kShortestPauseSeconds;
      progress(sink, format("Sleeping %lld seconds\n", pause));
      sleep_long(pause * 1000);
    }
  }
  return stop_if_report_lost(sink);
}

int end_of_run(CommandSink& sink) {
  ProcessState& state = process_state();
  const RunSettings& s = settings();
  end_all_sharing(sink);
  if (s.kill_all && kill_processes_by_name(client_module()) != 0) {
    trace(sink, "Killed rsh...");
  }
  report_long_commands(sink);
  if (MaybeEnd end = run_end_after(append_error_log_section(sink))) return finish_run(sink, *end);
  if (MaybeEnd end = stop_if_report_lost(sink)) return finish_run(sink, *end);
  remove_temp_directory(sink);
  report(sink, "=-=-= Orvex Execution Statistics -=-=-=-=\n");
  report(sink, format("  Total Running Time: %lld seconds\n",
                      platform().now_seconds() - state.run_start));
  progress(sink, "Done\n");
  print_run_summary(sink);
  trace(sink, "Main thread complete\n");
  if (s.kill_tree) kill_own_process_tree(sink);
  return completed_run_status();
}

// Iterations left out must not pass for a complete run.
void note_early_stop(const CommandSink& sink, int done, int asked, long long expected_seconds) {
  std::string text = format(
      "WARNING: Stopping after iteration %d of %d: the run has outlasted its expected running "
      "time of %lld seconds. Use -I to run them all.",
      done, asked, expected_seconds);
  progress(sink, text + "\n");
  log_error(sink, text);
}

// A run that cannot start its client still shows its settings and its
// error log in the report, as one that cannot reach a controller does.
int end_without_client(CommandSink& sink, const RunEnd& end, int argc, char** argv) {
  print_settings_summary(sink, argc, argv);
  if (!report_lost()) {
    if (MaybeEnd failed = run_end_after(append_error_log_section(sink))) {
      return finish_run(sink, *failed);
    }
  }
  return finish_run(sink, end);
}

}  // namespace

void leave_out_host_without_its_commands(const CommandSink& sink) {
  RunSettings& s = settings_to_set();
  if (!s.host_capture || platform().collects_host()) return;
  s.host_capture = 0;
  progress(sink, "WARNING: This build has no commands for the local host yet: the host is left "
                 "out, as with -F.\n");
}

MaybeEnd run_iterations(CommandSink& sink, ConfigRhythm& rhythm) {
  ProcessState& state = process_state();
  const RunSettings& s = settings();
  for (int iteration = 1; iteration <= s.iterations; ++iteration) {
    state.current_iteration = iteration;
    if (!s.force_iterations && platform().now_seconds() > state.run_deadline) {
      note_early_stop(sink, iteration - 1, s.iterations, state.run_deadline - state.run_start);
      break;
    }
    if (MaybeEnd end = run_iteration(sink, iteration, rhythm)) return end;
    ++state.tally.iterations_run;
  }
  return std::nullopt;
}

int finish_run(const CommandSink& sink, const RunEnd& end) {
  end_all_sharing(sink);
  // A kept temp directory is for reading what went wrong; the password
  // file goes all the same.
  remove_password_file();
  if (end.remove_temp) {
    remove_temp_directory(sink);
  } else {
    keep_temp_directory();
  }
  // What reached a lost report, and what did not.
  if (report_lost()) print_run_summary(sink);
  // Whatever ended the run, a report that was not written is no success.
  return end.status == kExitComplete && report_lost() ? kExitFailed : end.status;
}

int run_orvex(int argc, char** argv) {
  // What the run writes outside the lanes: our own streams and the run's log.
  CommandSink& sink = process_state().run_output;
  if (MaybeEnd end = start_up(sink, argc, argv)) return finish_run(sink, *end);
  // A report refused at its first line: no temp directory is made for it.
  if (report_lost()) return finish_run(sink, RunEnd::failed_keeping_temp());
  ProcessState& state = process_state();
  const RunSettings& s = settings();
  ConfigRhythm rhythm(s.iterations, s.perf_only);
  if (MaybeEnd end = setup_temp_directory(sink)) return finish_run(sink, *end);
  note_uncontained_children(sink);
  sweep_stale_temp_directories(sink);
  // Before plink -V: a missing client would pass there for an old release.
  if (MaybeEnd end = check_remote_client(sink, s, state.controllers.records)) {
    return end_without_client(sink, *end, argc, argv);
  }
  if (MaybeEnd end = prepare_plink_password(sink, settings_to_set())) return finish_run(sink, *end);
  print_settings_summary(sink, argc, argv);
  if (MaybeEnd end = stop_if_report_lost(sink)) return finish_run(sink, *end);
  if (MaybeEnd end = probe_controllers(sink)) return end_unreached_run(sink, *end);
  if (MaybeEnd end = stop_if_report_lost(sink)) return finish_run(sink, *end);
  warn_if_temp_room_short(sink, s, state.controllers.records, state.temp_dir);
  state.run_start = platform().now_seconds();
  long long expected =
      (static_cast<long long>(s.time) + s.iter_interval) * static_cast<long long>(s.iterations) * 60;
  state.run_deadline = state.run_start + expected;
  trace(sink, format("Expected running time %lld seconds", expected));
  if (MaybeEnd end = run_iterations(sink, rhythm)) return finish_run(sink, *end);
  return end_of_run(sink);
}

}  // namespace orvex
