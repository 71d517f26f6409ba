/*
 * Starts the background workers for controller commands, host monitors and stutter statit, and
 * holds the bodies of the first two. Both public starters lead into start_worker, which fills a
 * shared BackgroundWorker, lists its output file with the ending a whole file must have, and then
 * launches the thread. The two bodies put a begin stamp before and after the sampled output. A
 * body that is cut short leaves out the closing stamp, so the file's end tells whether it is
 * whole.
 */
#include "background/background_workers.h"

#include <memory>

#include "background/stutter_statit.h"
#include "background/worker_table.h"
#include "core/output.h"
#include "core/shell_dialect.h"
#include "exec/command_lines.h"
#include "exec/controller_names.h"
#include "exec/working_files.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"
#include "platform/platform.h"

namespace orvex {

namespace {

WorkerBody body_of(WorkerKind kind) {
  switch (kind) {
    case WorkerKind::controller_command:
      return run_controller_command_worker;
    case WorkerKind::host_monitor:
      return run_host_monitor_worker;
    case WorkerKind::stutter_statit:
      return run_stutter_statit;
  }
  // Reached only by a value outside the three kinds; start_worker answers the null with a fatal
  // message and the end of the run.
  return nullptr;
}

// How a whole file of the worker ends: samplers and monitors close with a
// stamp like their opening one, statit with the stamp of its last report;
// a statit that plans no report leaves no file.
FileEnd file_end_of(WorkerKind kind, const ControllerRecord* controller, const RunSettings& run) {
  if (kind != WorkerKind::stutter_statit) return FileEnd::begin_stamp;
  // Without a controller there is no statit_mode to plan from, so the ending cannot be foretold.
  if (controller == nullptr) return FileEnd::unchecked;
  const StatitPlan plan = plan_stutter_statit(run, controller->statit_mode);
  return plan.long_report || plan.run_slices ? FileEnd::end_stamp : FileEnd::unchecked;
}

MaybeEnd start_worker(const CommandSink& sink, WorkerKind kind, const std::string& command,
                      const std::string& file_name, const ControllerRecord* controller,
                      const RunSettings& run, bool open_ended, const HostMonitor* monitor) {
  if (!run.background_enabled) return std::nullopt;
  const ProcessState& state = process_state();
  // A host monitor writes to the host's folder even if a controller is given; the other kinds go
  // there only when they have none.
  const std::string& target = kind == WorkerKind::host_monitor || controller == nullptr
                                  ? state.host_name
                                  : controller->name;
  // Shared, because the thread goes on after this function returns. The controller, run and
  // monitor are stored as bare pointers, so those objects must outlive the worker.
  auto worker = std::make_shared<BackgroundWorker>();
  worker->output_path =
      (state.temp_dir + controller_folder_name(target) + dialect().separator() + file_name)
          .substr(0, limits::kText);
  worker->command = command.substr(0, limits::kText);
  worker->controller = controller;
  worker->run = &run;
  worker->open_ended = open_ended;
  worker->monitor = monitor;
  // Listed before the thread starts, so the file is already known when the body first writes to
  // it.
  add_temp_file(worker->output_path, file_end_of(kind, controller, run));

  WorkerBody body = body_of(kind);
  if (body == nullptr) {
    report(sink, "FATAL: Unrecognized background type???\n");
    return RunEnd::failed_removing_temp();
  }
  if (start_worker_thread(sink, body, worker) == nullptr) {
    report_error(sink, "FATAL: Failed to create background worker thread: " + worker->command);
    return RunEnd::failed_removing_temp();
  }
  return std::nullopt;
}

}  // namespace

MaybeEnd start_background_worker(const CommandSink& sink, WorkerKind kind,
                                 const std::string& command, const std::string& file_name,
                                 const ControllerRecord* controller, const RunSettings& run,
                                 bool open_ended) {
  return start_worker(sink, kind, command, file_name, controller, run, open_ended, nullptr);
}

MaybeEnd start_host_monitor(const CommandSink& sink, const HostMonitor& monitor,
                            const RunSettings& run) {
  return start_worker(sink, WorkerKind::host_monitor, monitor.word, monitor.file, nullptr, run,
                      false, &monitor);
}

void run_controller_command_worker(BackgroundWorker& worker) {
  worker_trace(worker, "Start fbackground_thread: " + worker.command);
  if (!append_begin_stamp(worker, worker.output_path)) return;
  if (worker.controller != nullptr) {
    worker.control.sampling.store(static_cast<int>(SamplingStage::in_command));
    const bool went_on = worker_client_command(
        worker, sampler_line(*worker.controller, worker.command, worker.output_path));
    // Set before went_on is tested, so the stage leaves in_command even when the command was cut
    // short.
    worker.control.sampling.store(static_cast<int>(SamplingStage::after));
    if (!went_on) return;
  }
  // The closing line reads "Begin:" too.
  if (!append_begin_stamp(worker, worker.output_path)) return;
  worker_trace(worker, "End fbackground thread: " + worker.command);
}

void run_host_monitor_worker(BackgroundWorker& worker) {
  if (!append_begin_stamp(worker, worker.output_path)) return;
  worker_trace(worker, "Start host background thread perfmon: " + worker.command);
  if (worker.monitor != nullptr) worker.monitor->body(worker, platform());
  // The monitor's body returns no result, so the stop flag is what shows that sampling was cut
  // short and the closing stamp must be left out.
  if (worker.control.stop.load()) return;
  if (!append_begin_stamp(worker, worker.output_path)) return;
  worker_trace(worker, "End host background thread perfmon: " + worker.command);
}

}  // namespace orvex
