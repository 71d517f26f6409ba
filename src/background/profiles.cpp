// Profiles: one per domain over the sampling period, their data files copied
// into the gmon folder afterwards and removed from the controller.
#include <algorithm>

#include "background/listing_names.h"
#include "background/profile_trace.h"
#include "core/output.h"
#include "core/shell_dialect.h"
#include "exec/command_forms.h"
#include "exec/command_lines.h"
#include "exec/controller_names.h"
#include "exec/process_runner.h"
#include "exec/working_files.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {

std::string echo(const std::string& text) { return dialect().echo(text); }

constexpr std::size_t kMaxListed = 100;
// Seconds taken off each domain's share for the commands around its wait.
constexpr long long kCommandAllowance = 5;

// Used by both the starter and the collector, so with the same settings the collector skips
// exactly the runs for which no profile was started.
bool profiles_wanted(const RunSettings& run) {
  return !run.config_only && !run.pretend && run.profiles && run.background_enabled;
}

// Removes each listed data file, last first.
MaybeEnd remove_profile_files(const CommandSink& sink, const ControllerRecord& c,
                              const std::vector<std::string>& names, bool announce) {
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (announce) progress(sink, "Deleting existing profile file: " + *it + "\n");
    if (MaybeEnd end =
            run_end_after(run_controller_command(sink, c, profile_remove_command(*it)))) {
      return end;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string profile_info_file(const ControllerRecord& c, int iteration) {
  return profile_folder() + format("%s_%d_profile_info.txt", controller_folder_name(c.name).c_str(),
                                iteration);
}

std::string profile_copy_file(const ControllerRecord& c, const std::string& tag, int iteration,
                              const std::string& name) {
  return profile_folder() + format("%s_%s_%d_%s", controller_folder_name(c.name).c_str(),
                                tag.c_str(), iteration, name.c_str());
}

// 60 seconds over 4 domains gives 15 - 5 = 10 each. Over 20 domains the share is 3, and 3 - 5 = -2
// is raised to 1. Zero domains returns early, which avoids a division by zero.
long long profile_seconds(int sampling_seconds, std::size_t domains) {
  if (domains == 0) return 1;
  long long share = sampling_seconds / static_cast<long long>(domains);
  return std::max(1LL, share - kCommandAllowance);
}

// The reset comes before the profiler is switched on, so that each domain starts afresh rather
// than on top of the one before it. An empty domain leaves "prof on" without an argument.
std::string profile_start_line(const ControllerRecord& c, const std::string& domain,
                               const std::string& info) {
  return profile_line(c, "prof reset ; prof on " + domain, info);
}

// Profiling is switched off first, so the dump is taken after counting has ended.
std::string profile_dump_line(const ControllerRecord& c, const std::string& info) {
  return profile_line(c, "prof off ; prof dump ", info);
}

// The slash makes the path start at the controller's root, the directory that the listings with
// the word "gmon" read.
std::string profile_copy_line(const ControllerRecord& c, const std::string& name,
                              const std::string& copy) {
  return file_copy_line(c, "/" + name, copy);
}

std::string profile_remove_command(const std::string& name) { return "rm /" + name; }

MaybeEnd start_profile_worker(const CommandSink& sink, ControllerRecord& controller,
                              const RunSettings& run) {
  if (!profiles_wanted(run)) return std::nullopt;
  const std::string info = profile_info_file(controller, process_state().current_iteration);
  const std::string out = command_path(info);
  shell(sink, echo("Capturing profiles: " + run.profile_list + " on " + controller.name + " ") +
                  "> " + out);
  shell(sink, echo("Existing profile data files: ") + ">> " + out);
  progress(sink, "Capturing profiles: " + controller.name + ":" + run.profile_list + "\n");

  ListingNames old = listing_names(sink, controller, "/", "gmon", kMaxListed);
  if (old.end) return old.end;
  if (MaybeEnd end = remove_profile_files(sink, controller, old.names, true)) return end;

  return start_capture_worker(sink, run_profile_worker, controller, run, info, "profiling");
}

void run_profile_worker(BackgroundWorker& worker) {
  if (worker.controller == nullptr || worker.run == nullptr) return;
  const ControllerRecord& c = *worker.controller;
  const RunSettings& run = *worker.run;
  const std::string& info = worker.output_path;
  const std::string out = command_path(info);
  worker_trace(worker, "Start profile thread: " + c.name);
  const long long seconds = profile_seconds(run.sampling_seconds, run.profile_domains.size());
  for (const std::string& asked : run.profile_domains) {
    if (c.processors == 1 && asked != "flat" && !run.quiet) {
      report_error(background_sink(),
                   "Warning: Collecting \"" + asked + "\" profile on single processor filer.\n");
    }
    const std::string domain = asked == "flat" ? std::string() : asked;
    worker_trace(worker, "Begin profile: " + domain);
    if (!worker_command(worker,
                        echo("Begin profile " + domain + " on " + c.name + " ") + ">> " + out) ||
        !append_begin_stamp(worker, info) ||
        !worker_client_command(worker, profile_start_line(c, domain, info)) ||
        !worker_sleep(worker, seconds * 1000) ||
        !worker_client_command(worker, profile_dump_line(c, info)) ||
        !worker_command(worker,
                        echo("End profile " + domain + " on " + c.name + " ") + ">> " + out) ||
        !append_begin_stamp(worker, info)) {
      return;
    }
  }
  worker_trace(worker, "End profile thread: " + c.name);
}

MaybeEnd collect_profiles(const CommandSink& sink, ControllerRecord& controller,
                          const RunSettings& run) {
  const std::string tag = local_time_tag_now();
  if (!profiles_wanted(run)) return std::nullopt;
  const int iteration = process_state().current_iteration;
  const std::string info = profile_info_file(controller, iteration);
  const std::string out = command_path(info);
  // A worker ended at the wait limit leaves the profiler on.
  if (MaybeEnd end = run_end_after(shell_within(sink, discarded_line(controller, "prof off"),
                                                CommandLimit::ordinary, &controller))) {
    return end;
  }
  shell(sink,
        echo("-Finished capturing profiles profiles on " + controller.name + " ") + ">> " + out);

  ListingNames found = listing_names(sink, controller, "/", "gmon", kMaxListed);
  if (found.end) return found.end;
  for (const std::string& name : found.names) trace(sink, "Gmon file", name);
  for (auto it = found.names.rbegin(); it != found.names.rend(); ++it) {
    shell(sink, echo(*it + " ") + ">> " + out);
    const std::string copy = profile_copy_file(controller, tag, iteration, *it);
    progress(sink, "Reading profile data file: " + *it + "...");
    if (MaybeEnd end = run_end_after(shell_within(sink, profile_copy_line(controller, *it, copy),
                                                  CommandLimit::growing_copy, &controller))) {
      return end;
    }
    progress(sink, "Done!\n");
    if (MaybeEnd end =
            run_end_after(run_controller_command(sink, controller, profile_remove_command(*it)))) {
      return end;
    }
  }
  return std::nullopt;
}

}  // namespace orvex
