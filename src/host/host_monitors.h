// The host's performance monitors, in start order: each its worker's word,
// its file in the host's folder and the body that fills it.
#pragma once

#include <vector>

#include "background/worker.h"

namespace orvex {

extern const std::vector<HostMonitor> kHostMonitors;

}  // namespace orvex
