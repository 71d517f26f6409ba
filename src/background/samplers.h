// Background sampling of the controllers during the sampling period.
#pragma once

#include "core/run_end.h"
#include "orvex/controller.h"
#include "orvex/run_settings.h"
#include "orvex/service_flags.h"

namespace orvex {

// Starts the controller's samplers. Not built yet: starts none.
MaybeEnd start_controller_samplers(ControllerRecord& controller, const RunSettings& run,
                                   const ServiceFlags& flags);
// Waits for the iteration's workers at most one and a half sampling periods.
// Not built yet: there are no workers to wait for.
MaybeEnd wait_for_workers(const RunSettings& run);
// The controller's profile and trace collection and log capture after the
// sampling period. Not built yet: collects nothing.
MaybeEnd finish_controller_background(ControllerRecord& controller, const RunSettings& run);

}  // namespace orvex
