// The profile and kernel-trace captures of a controller over the sampling
// period. Not built yet: the starters start nothing.
#pragma once

#include "core/run_end.h"
#include "orvex/controller.h"
#include "orvex/run_settings.h"

namespace orvex {

// Each decides by itself whether its worker runs; the end of the run
// (reported) when its thread cannot be started.
MaybeEnd start_profile_worker(ControllerRecord& controller, const RunSettings& run);
MaybeEnd start_trace_worker(ControllerRecord& controller, const RunSettings& run);

}  // namespace orvex
