#include "app/run_summary.h"

#include "core/output.h"
#include "core/run_end.h"
#include "platform/platform.h"

namespace orvex {

namespace {

std::string plural(long long n, const char* one, const char* many) {
  return format("%lld %s", n, n == 1 ? one : many);
}

}  // namespace

std::string run_summary_text(const RunSettings& run, const RunTally& tally, int controllers,
                             const std::vector<std::string>& left_out, long long seconds,
                             std::optional<long long> report_bytes) {
  std::string text;
  if (run.config_only) {
    text += format("Summary: configuration only, in %s\n",
                   plural(seconds, "second", "seconds").c_str());
  } else {
    text += format("Summary: %d of %s in %s (sampling time asked: %s an iteration)\n",
                   tally.iterations_run.load(), plural(run.iterations, "iteration", "iterations").c_str(),
                   plural(seconds, "second", "seconds").c_str(),
                   plural(run.time, "minute", "minutes").c_str());
  }
  text += format("  Controllers collected: %d", controllers);
  if (!left_out.empty()) {
    text += format(", left out (cannot be reached): %d:", static_cast<int>(left_out.size()));
    for (const std::string& name : left_out) text += " " + name;
  }
  text += "\n";
  text += format("  Commands: %d not started, %d timed out, %d excluded\n",
                 tally.commands_failed.load(), tally.commands_timed_out.load(),
                 tally.commands_excluded.load());
  if (!run.config_only) {
    text += format("  Background workers ended at the limit: %d\n", tally.workers_ended.load());
  }
  const std::vector<std::string> losses = tally.losses.items();
  if (!losses.empty()) {
    text += format("  Data lost: %d\n", static_cast<int>(losses.size()));
    for (const std::string& what : losses) text += "    " + what + "\n";
  }
  text += report_bytes ? format("  Report: %lld bytes\n", *report_bytes)
                       : std::string("  Report: not a file, size unknown\n");
  return text;
}

std::string unreached_summary_text(const std::vector<std::string>& unreached,
                                   std::optional<long long> report_bytes) {
  std::string text = "Summary: ended before the first iteration, nothing collected\n";
  text += format("  Controllers that cannot be reached: %d:", static_cast<int>(unreached.size()));
  for (const std::string& name : unreached) text += " " + name;
  text += "\n";
  text += report_bytes ? format("  Report: %lld bytes\n", *report_bytes)
                       : std::string("  Report: not a file, size unknown\n");
  return text;
}

void print_unreached_summary(const CommandSink& sink, const std::vector<std::string>& unreached) {
  progress(sink, unreached_summary_text(unreached, platform().report_size()));
}

void print_run_summary(const CommandSink& sink) {
  const ProcessState& state = process_state();
  // Before the probes the run had not started.
  long long seconds = state.run_start == 0 ? 0 : platform().now_seconds() - state.run_start;
  // A lost report holds the controllers whose data reached it, no more.
  const int controllers =
      report_lost() ? state.tally.controllers_reported.load() : state.controllers.count();
  // Said after a lost report too, when nothing else is in progress.
  if (state.settings.quiet || process_state().tally.summary_said.exchange(true)) return;
  report_error(sink, run_summary_text(state.settings, state.tally, controllers, state.left_out,
                                      seconds < 0 ? 0 : seconds, platform().report_size()));
}

int completed_run_status() {
  const ProcessState& state = process_state();
  if (!state.tally.losses.empty()) return kExitFailed;
  return state.left_out.empty() ? kExitComplete : kExitControllersLeftOut;
}

}  // namespace orvex
