// The host's own configuration commands and its two performance monitors.
#pragma once

namespace orvex {

// Not built yet: these run nothing and start no monitor.
void run_host_prestats();
void run_host_poststats();
void start_host_background();

}  // namespace orvex
