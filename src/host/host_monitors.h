// The body the host monitor worker runs, installed into the worker framework
// by the application at start-up.
#pragma once

#include "background/background_workers.h"

namespace orvex {

// Runs the named monitor on the worker's file with the installed platform.
void run_host_monitor(HostMonitor monitor, BackgroundWorker& worker);

}  // namespace orvex
