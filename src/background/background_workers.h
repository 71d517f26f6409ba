// The three worker kinds that the samplers and the host start: a file for
// each in its target's folder, listed for the report, and a thread.
#pragma once

#include <string>

#include "background/worker.h"
#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/run_settings.h"

namespace orvex {

// Starts one worker of the kind on a file of the controller's folder (the
// host's folder when controller is null). Nothing when background sampling
// is off. The end of the run (reported) for an unknown kind or a thread the
// system refuses.
MaybeEnd start_background_worker(const CommandSink& sink, WorkerKind kind,
                                 const std::string& command, const std::string& file_name,
                                 const ControllerRecord* controller, const RunSettings& run,
                                 bool open_ended = false);

// Starts a host monitor's worker on its file in the host's folder, as
// start_background_worker does; the row lives as long as the run.
MaybeEnd start_host_monitor(const CommandSink& sink, const HostMonitor& monitor,
                            const RunSettings& run);

// The bodies of the controller command and host monitor kinds.
void run_controller_command_worker(BackgroundWorker& worker);
void run_host_monitor_worker(BackgroundWorker& worker);

}  // namespace orvex
