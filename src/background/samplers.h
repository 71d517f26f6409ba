// What the driver asks of the background floor: the samplers started per
// controller, the wait for them, and the collection after the period.
#pragma once

#include "background/sampler_table.h"
#include "background/worker_table.h"
#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/run_settings.h"

namespace orvex {

// The controller's profile and trace collection and log capture after the
// sampling period: profiles, then the trace, then the logs.
MaybeEnd finish_controller_background(const CommandSink& sink, ControllerRecord& controller,
                                      const RunSettings& run);

}  // namespace orvex
