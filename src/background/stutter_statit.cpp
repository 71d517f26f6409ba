#include "background/stutter_statit.h"

#include "core/output.h"
#include "core/shell_dialect.h"
#include "exec/command_lines.h"
#include "platform/platform.h"

namespace orvex {

namespace {

// One statit report over `seconds`: stamps, begin, the wait, end, stamp.
// False when the worker must stop.
bool statit_report(BackgroundWorker& worker, long long seconds) {
  const ControllerRecord& c = *worker.controller;
  const std::string& path = worker.output_path;
  return append_begin_stamp(worker, path) &&
         worker_client_command(worker, statit_line(c, StatitStep::begin, path)) &&
         worker_sleep(worker, seconds * 1000) &&
         worker_client_command(worker, statit_line(c, StatitStep::end, path)) &&
         append_end_stamp(worker, path);
}

bool long_report(BackgroundWorker& worker, const StatitPlan& plan) {
  const std::string out = command_path(worker.output_path);
  if (plan.first_half) {
    return worker_command(worker,
                          dialect().echo(format("---- statit first 1/2 --- %i seconds ---- ",
                                                plan.first_half_seconds)) +
                              ">> " + out) &&
           statit_report(worker, plan.first_half_seconds);
  }
  return worker_command(worker, dialect().echo(format("---- statit  --- %i seconds ---- ",
                                                      plan.whole_seconds)) +
                                    ">> " + out) &&
         statit_report(worker, plan.whole_seconds);
}

// The slices, until N have run or the period is used up.
bool slices(BackgroundWorker& worker, const StatitPlan& plan, long long started_ms) {
  const RunSettings& run = *worker.run;
  const std::string out = command_path(worker.output_path);
  for (int i = 1; i <= plan.slices; ++i) {
    if (i == 1 && plan.separator && !worker_command(worker, dialect().echo("... ") + ">> " + out)) {
      return false;
    }
    if (!worker_command(worker,
                        dialect().echo(format("---- statit --- %i ---- ", i)) + ">> " + out) ||
        !statit_report(worker, run.sample_interval)) {
      return false;
    }
    // A clock that cannot jump: a wall clock set back would stretch the slices.
    if (platform().monotonic_ms() - started_ms >= static_cast<long long>(run.sampling_seconds) * 1000) {
      worker_trace(worker,
                   "fbackground_stutter_thread: exitting early b/c total histo_time was exceeded!");
      break;
    }
  }
  return true;
}

}  // namespace

StatitPlan plan_stutter_statit(const RunSettings& run, StatitMode statit_mode) {
  const int f = run.sample_interval;
  const int s = run.samples;
  const bool full = run.full_stutter_statit;
  const bool stutter = run.stutter_statit;
  const bool interval_given = run.sample_interval_given;
  StatitPlan plan;
  plan.whole_seconds = f * s;
  plan.first_half_seconds = full ? f * s : (f / 2) * s;
  if (full) {
    plan.slices = s - 2;
  } else if (!interval_given) {
    plan.slices = s / 2 - 2;
  } else {
    plan.slices = stutter ? s - 2 : -1;
  }
  plan.long_report = !full && !(interval_given && stutter);
  plan.first_half = stutter && statit_mode == StatitMode::stutter;
  plan.run_slices = stutter && statit_mode == StatitMode::stutter && plan.slices >= 1;
  plan.separator = !full;
  return plan;
}

void run_stutter_statit(BackgroundWorker& worker) {
  if (worker.controller == nullptr || worker.run == nullptr) return;
  const StatitPlan plan = plan_stutter_statit(*worker.run, worker.controller->statit_mode);
  // Taken before the long report, so that its time counts against the period that limits the
  // slices.
  const long long started_ms = platform().monotonic_ms();
  worker_trace(worker, "Start fbackground_stutter thread");
  if (plan.long_report && !long_report(worker, plan)) return;
  if (plan.run_slices && !slices(worker, plan, started_ms)) return;
  worker_trace(worker, "End fbackground_stutter_thread");
}

}  // namespace orvex
