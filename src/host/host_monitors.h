// The host's performance monitors, in start order: each its worker's word,
// its file in the host's folder and the body that fills it. Each kind of
// host has its own table; both fill the same files in the same forms.
#pragma once

#include <vector>

#include "background/worker.h"

namespace orvex {

extern const std::vector<HostMonitor> kHostMonitors;
extern const std::vector<HostMonitor> kLinuxHostMonitors;

}  // namespace orvex
