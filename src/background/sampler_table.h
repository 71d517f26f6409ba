// The samplers every controller runs for the sampling period: a table of
// rows in start order, each with its condition, command and file.
#pragma once

#include <string>
#include <vector>

#include "background/worker.h"
#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/run_settings.h"
#include "orvex/service_flags.h"

namespace orvex {

// One worker the table asks for.
struct PlannedSampler {
  WorkerKind kind;
  std::string command;
  std::string file;  // inside the controller's folder
  bool open_ended = false;  // samples until it is ended
};

// The table's workers for this controller, in start order; none in pretend
// or configuration-only mode. The flags are the controller's services.
std::vector<PlannedSampler> plan_controller_samplers(const ControllerRecord& controller,
                                                     const RunSettings& run,
                                                     const ServiceFlags& flags);

// Starts the profile and trace workers, then the planned samplers. The end
// of the run (reported) when a worker cannot be started.
MaybeEnd start_controller_samplers(const CommandSink& sink, ControllerRecord& controller,
                                   const RunSettings& run, const ServiceFlags& flags);

}  // namespace orvex
