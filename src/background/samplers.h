// Background sampling of the controllers during the sampling period.
#pragma once

namespace orvex {

// Starts the current controller's samplers. Not built yet: starts none.
void start_controller_samplers();
// Waits for the iteration's workers at most one and a half sampling periods.
// Not built yet: there are no workers to wait for.
void wait_for_workers();
// The controller's profile and trace collection and log capture after the
// sampling period. Not built yet: collects nothing.
void finish_controller_background();

}  // namespace orvex
