// The simulator's own clock: every sleep of a simulated command goes through
// here so that tests can run sampling commands fast.
#pragma once

namespace ctlsim {

// ORVEX_CTLSIM_TIME_SCALE as a factor (e.g. 0.01); 1 when unset or not a
// positive number.
double time_scale();

// Sleeps for the given simulated seconds, scaled by time_scale().
void sim_sleep(double seconds);

// Sleeps for real seconds, whatever the scale (hanging commands).
void sleep_unscaled(double seconds);

}  // namespace ctlsim
