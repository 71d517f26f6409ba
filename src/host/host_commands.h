// The host's own configuration commands and its two performance monitors.
#pragma once

#include "core/run_end.h"
#include "orvex/run_settings.h"

namespace orvex {

// Not built yet: these run nothing and start no monitor.
MaybeEnd run_host_prestats(const RunSettings& run);
MaybeEnd run_host_poststats(const RunSettings& run);
MaybeEnd start_host_background(const RunSettings& run);

}  // namespace orvex
