// The profile and kernel-trace captures of a controller over the sampling
// period: a starter in the prestats phase, a worker body, and a collection
// step in the poststats phase.
#pragma once

#include <string>
#include <vector>

#include "background/worker.h"
#include "background/worker_table.h"
#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/run_settings.h"

namespace orvex {

// Each decides by itself whether its worker runs; the end of the run
// (reported) when its thread cannot be started.
MaybeEnd start_profile_worker(const CommandSink& sink, ControllerRecord& controller,
                              const RunSettings& run);
MaybeEnd start_trace_worker(const CommandSink& sink, ControllerRecord& controller,
                            const RunSettings& run);

// Starts the body on a worker of the controller that appends to the file;
// the end of the run when the system refuses the thread, said as
// "FATAL: Failed to create thread to do <work> work!".
MaybeEnd start_capture_worker(const CommandSink& sink, WorkerBody body,
                              ControllerRecord& controller, const RunSettings& run,
                              const std::string& file, const char* work);

void run_profile_worker(BackgroundWorker& worker);
void run_trace_worker(BackgroundWorker& worker);

// Each first ends a profile or trace that a worker ended at the wait limit
// left running, so that the next run finds the controller clean.
MaybeEnd collect_profiles(const CommandSink& sink, ControllerRecord& controller,
                          const RunSettings& run);
MaybeEnd collect_trace(const CommandSink& sink, ControllerRecord& controller,
                       const RunSettings& run);

// The host files, relative to the working folder.
std::string profile_info_file(const ControllerRecord& c, int iteration);
std::string profile_copy_file(const ControllerRecord& c, const std::string& tag, int iteration,
                              const std::string& name);
std::string trace_info_file(const ControllerRecord& c);
std::string trace_sysconfig_file(const ControllerRecord& c);
std::string trace_disk_list_file(const ControllerRecord& c);
std::string trace_directory(const ControllerRecord& c, int iteration, const std::string& tag);
std::string trace_copy_file(const std::string& directory, const ControllerRecord& c,
                            int iteration, const std::string& name);

// Seconds each domain is profiled for: an equal share of the period less
// five seconds for the commands, never under one second.
long long profile_seconds(int sampling_seconds, std::size_t domains);

// The controller command lines.
std::string profile_start_line(const ControllerRecord& c, const std::string& domain,
                               const std::string& info);
std::string profile_dump_line(const ControllerRecord& c, const std::string& info);
std::string profile_copy_line(const ControllerRecord& c, const std::string& name,
                              const std::string& copy);
std::string profile_remove_command(const std::string& name);
std::string trace_start_line(const ControllerRecord& c, const std::string& size,
                             const std::string& info);
std::string trace_enable_line(const ControllerRecord& c, const std::string& points,
                              const std::string& info);
std::string trace_disable_line(const ControllerRecord& c, const std::string& module,
                               const std::string& info);
std::string trace_dump_line(const ControllerRecord& c, const std::string& info);
std::string trace_stop_line(const ControllerRecord& c, const std::string& info);
std::string trace_sysconfig_line(const ControllerRecord& c, const std::string& info);
std::string trace_disk_list_line(const ControllerRecord& c, const std::string& info);
std::string trace_file_copy_line(const ControllerRecord& c, const std::string& name,
                                 const std::string& copy);

// The module names of the trace points: the first word and every second after it.
std::vector<std::string> trace_modules(const std::string& points);

}  // namespace orvex
