// Kernel trace: chosen trace points enabled for about a minute, the buffer
// dumped into the controller's /etc/log, and every trace file there copied
// into a per-iteration folder afterwards.
#include "background/listing_names.h"
#include "background/profile_trace.h"
#include "core/output.h"
#include "core/shell_dialect.h"
#include "core/time_stamps.h"
#include "discovery/safe_names.h"
#include "exec/command_lines.h"
#include "exec/controller_names.h"
#include "exec/process_runner.h"
#include "exec/working_files.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {

std::string echo(const std::string& text) { return dialect().echo(text); }

constexpr std::size_t kMaxListed = 100;
constexpr long long kLongTraceMs = 60000;
constexpr long long kShortTraceMs = 45000;
constexpr long long kAfterDumpMs = 5000;

// Configuration-only runs start no worker at all, the trace's included.
bool trace_wanted(const RunSettings& run) {
  // The starter and collect_trace both ask this, so a run that starts no trace worker also makes
  // no folder and copies nothing.
  return !run.pretend && !run.config_only && run.sktrace && run.background_enabled;
}

// temp_dir is joined without a separator and must already end in one. The path holds no iteration
// number, so each iteration uses the same file names.
std::string in_controller_folder(const ControllerRecord& c, const std::string& file) {
  return process_state().temp_dir + controller_folder_name(c.name) + dialect().separator() + file;
}

}  // namespace

std::string trace_info_file(const ControllerRecord& c) {
  return in_controller_folder(c, "sktrace_info.txt");
}
std::string trace_sysconfig_file(const ControllerRecord& c) {
  return in_controller_folder(c, "sktrace_sysconfig.txt");
}
std::string trace_disk_list_file(const ControllerRecord& c) {
  return in_controller_folder(c, "sktrace_disk_list.txt");
}

// For a folder name c1, iteration 2, tag T and a backslash as separator, this gives
// ".\c1_ITR_2_T_sktrace\". The closing separator is needed because trace_copy_file appends the
// file name directly.
std::string trace_directory(const ControllerRecord& c, int iteration, const std::string& tag) {
  const std::string sep = dialect().separator();
  return "." + sep +
         format("%s_ITR_%d_%s_sktrace", controller_folder_name(c.name).c_str(), iteration,
                tag.c_str()) +
         sep;
}

// The directory must end in a separator. With folder name c1 and iteration 2, the trace file
// "sktrace_a" becomes "c1_2_sktrace_a" inside it.
std::string trace_copy_file(const std::string& directory, const ControllerRecord& c,
                            int iteration, const std::string& name) {
  return format("%s%s_%d_%s", directory.c_str(), controller_folder_name(c.name).c_str(), iteration,
                name.c_str());
}

std::string trace_start_line(const ControllerRecord& c, const std::string& size,
                             const std::string& info) {
  return trace_line(c, "trace start -b " + size, info);
}
std::string trace_enable_line(const ControllerRecord& c, const std::string& points,
                              const std::string& info) {
  return trace_line(c, "trace enable " + points, info);
}
std::string trace_disable_line(const ControllerRecord& c, const std::string& module,
                               const std::string& info) {
  return trace_line(c, "trace disable " + module, info);
}
// The dump's name must contain "sktrace", the word by which collect_trace picks files out of the
// /etc/log listing.
std::string trace_dump_line(const ControllerRecord& c, const std::string& info) {
  return trace_line(c, "trace dump /etc/log/sktrace_orvex", info);
}
std::string trace_stop_line(const ControllerRecord& c, const std::string& info) {
  return trace_line(c, "trace stop", info);
}
// The capture goes to the path that collect_trace later copies from, so both must take it from
// trace_sysconfig_file.
std::string trace_sysconfig_line(const ControllerRecord& c, const std::string& info) {
  return trace_capture_line(c, "sysconfig -r", trace_sysconfig_file(c), info);
}
std::string trace_disk_list_line(const ControllerRecord& c, const std::string& info) {
  return trace_capture_line(c, "disk_list", trace_disk_list_file(c), info);
}
std::string trace_file_copy_line(const ControllerRecord& c, const std::string& name,
                                 const std::string& copy) {
  return file_copy_line(c, "/etc/log/" + name, copy);
}

// The points alternate between module and level: "SK 7 ZARN 4" gives SK and ZARN. A last module
// without a level is still included.
std::vector<std::string> trace_modules(const std::string& points) {
  std::vector<std::string> words = space_separated_words(points);
  std::vector<std::string> modules;
  for (std::size_t i = 0; i < words.size(); i += 2) modules.push_back(words[i]);
  return modules;
}

MaybeEnd start_trace_worker(const CommandSink& sink, ControllerRecord& controller,
                            const RunSettings& run) {
  if (!trace_wanted(run)) return std::nullopt;
  // The info file becomes the worker's output_path, and collect_trace appends its own lines to the
  // same file later.
  return start_capture_worker(sink, run_trace_worker, controller, run, trace_info_file(controller),
                              "sktrace");
}

// Runs the trace from start to stop, then the optional disk mapping captures, and logs each stage
// in the info file. Every step reports whether the worker may go on, and the first false ends the
// body at once. No cleanup is tried here, so the trace may still be running on the controller;
// collect_trace sends the stop that covers this case.
void run_trace_worker(BackgroundWorker& worker) {
  if (worker.controller == nullptr || worker.run == nullptr) return;
  const ControllerRecord& c = *worker.controller;
  const RunSettings& run = *worker.run;
  const std::string& info = worker.output_path;
  const std::string out = command_path(info);
  const CommandSink& sink = background_sink();
  worker_trace(worker, "Start fbackground_sktrace thread");
  // The chain runs from left to right and stops at the first step that fails, so points are
  // enabled only after the trace has started. The wait depends on the sampling period: 120 seconds
  // gives a trace of 60 seconds, while a period of exactly 60 seconds gives 45.
  if (!worker_command(worker,
                      echo(gmt_stamp(sink) + ": Begin sktrace on " + c.name + " ") + ">> " + out) ||
      !worker_client_command(worker, trace_start_line(c, run.sktrace_buffer_size, info)) ||
      !worker_client_command(worker, trace_enable_line(c, run.sktrace_points, info)) ||
      !worker_sleep(worker, run.sampling_seconds > 60 ? kLongTraceMs : kShortTraceMs)) {
    return;
  }
  // Disabling takes the module names alone, without the levels that the enable line was given.
  for (const std::string& module : trace_modules(run.sktrace_points)) {
    if (!worker_client_command(worker, trace_disable_line(c, module, info))) return;
  }
  // The dump is followed by a wait of 5 seconds before the trace is stopped.
  if (!worker_client_command(worker, trace_dump_line(c, info)) || !worker_sleep(worker, kAfterDumpMs) ||
      !worker_client_command(worker, trace_stop_line(c, info))) {
    return;
  }
  // collect_trace tests the same flag before it copies these two files, so the two conditions must
  // stay alike.
  if (run.disk_mapping &&
      (!worker_command(worker, echo(gmt_stamp(sink) + ": Capture sysconfig -r on " + c.name + " ") +
                                   ">> " + out) ||
       !worker_client_command(worker, trace_sysconfig_line(c, info)) ||
       !worker_command(worker, echo(gmt_stamp(sink) + ": Capture disk_list on " + c.name + " ") +
                                   ">> " + out) ||
       !worker_client_command(worker, trace_disk_list_line(c, info)))) {
    return;
  }
  if (!worker_command(worker,
                      echo(gmt_stamp(sink) + ": End sktrace on " + c.name + " ") + ">> " + out)) {
    return;
  }
  worker_trace(worker, "End fbackground_sktrace thread");
}

// Makes this iteration's folder, stops any trace still running, then copies over the controller's
// trace files and the worker's own files. It appends to the info file that the worker writes, so
// it belongs after the worker has ended. An early return leaves the files copied so far in the
// folder, but skips the info file's copy and its listing for the report.
MaybeEnd collect_trace(const CommandSink& sink, ControllerRecord& controller,
                       const RunSettings& run) {
  // Taken once, so every copy goes to the same folder however long the copying lasts.
  const std::string tag = local_time_tag_now();
  if (!trace_wanted(run)) return std::nullopt;
  const int iteration = process_state().current_iteration;
  const std::string dir = trace_directory(controller, iteration, tag);
  const std::string info = trace_info_file(controller);
  const std::string out = command_path(info);
  const std::string null = dialect().null_device();
  shell(sink, dialect().make_folder(dialect().quoted(dir)) + " > " + null + " 2> " + null);
  // A worker ended at the wait limit leaves the trace running.
  if (MaybeEnd end = run_end_after(shell_within(sink, discarded_line(controller, "trace stop"),
                                                CommandLimit::ordinary, &controller))) {
    return end;
  }

  // The default use, host_file, applies the stricter name rule, because each name also becomes
  // part of a host file's name.
  ListingNames found = listing_names(sink, controller, "/etc/log", "sktrace", kMaxListed);
  if (found.end) return found.end;
  shell(sink,
        echo(gmt_stamp(sink) + ": Copying sktrace from " + controller.name + " ") + ">>" + out);
  shell(sink, echo(format("Saving sktrace data files as %s%s_%d_trace_filename ", dir.c_str(),
                          controller_folder_name(controller.name).c_str(), iteration)) +
                  ">>" + out);
  // Goes backwards, so the file listed last is copied first. Each name is written to the info file
  // before its copy starts, so the info file also names a file whose copy ended the run.
  for (auto it = found.names.rbegin(); it != found.names.rend(); ++it) {
    shell(sink, echo(*it + " ") + ">> " + out);
    const std::string copy = trace_copy_file(dir, controller, iteration, *it);
    trace(sink, "Copying /etc/log/" + *it + " to " + copy);
    if (MaybeEnd end = run_end_after(shell_within(sink, trace_file_copy_line(controller, *it, copy),
                                                  CommandLimit::growing_copy, &controller))) {
      return end;
    }
  }
  const std::string into = command_path(dir);
  // Copied only after the loop, so that the copy in the folder holds the names of all the trace
  // files.
  shell(sink, dialect().copy_file(out, into));
  if (run.disk_mapping) {
    for (const std::string& file : {trace_sysconfig_file(controller), trace_disk_list_file(controller)}) {
      shell(sink, dialect().copy_file(command_path(file), into));
      add_temp_file(file);
    }
  }
  // The capture worker's starter does not list its file, so the info file enters the report's list
  // here, after the last line has been appended to it.
  add_temp_file(info);
  if (!run.quiet) {
    progress(sink, format("skrace data for iteration %d successfully saved in '%s'!\n", iteration,
                          dir.c_str()));
  }
  return std::nullopt;
}

}  // namespace orvex
