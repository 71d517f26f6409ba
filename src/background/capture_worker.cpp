/*
 * Starts a given worker body on a thread for one controller and turns a refused thread into the
 * end of the run.
 */
#include <memory>

#include "background/profile_trace.h"
#include "core/output.h"

namespace orvex {

MaybeEnd start_capture_worker(const CommandSink& sink, WorkerBody body,
                              ControllerRecord& controller, const RunSettings& run,
                              const std::string& file, const char* work) {
  auto worker = std::make_shared<BackgroundWorker>();
  worker->output_path = file;
  // Both pointers are borrowed: the controller and the run must outlive the thread.
  worker->controller = &controller;
  worker->run = &run;
  if (start_worker_thread(sink, body, worker) == nullptr) {
    report_error(sink, std::string("FATAL: Failed to create thread to do ") + work + " work!");
    return RunEnd::failed_removing_temp();
  }
  return std::nullopt;
}

}  // namespace orvex
