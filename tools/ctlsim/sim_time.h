// The simulator's own clock: every sleep of a simulated command goes through
// here so that tests can run sampling commands fast.
#pragma once

#include <string>

namespace ctlsim {

// ORVEX_CTLSIM_TIME_SCALE as a factor (e.g. 0.01); 1 when unset or not a
// positive number.
double time_scale();

// Sleeps for the given simulated seconds, scaled by time_scale().
void sim_sleep(double seconds);

// Real milliseconds since 1970; what state files record as a moment.
long long wall_clock_ms();

// Simulated seconds since a moment of wall_clock_ms(): real time passed,
// divided by time_scale() (at 0.01 a real second is 100 simulated ones).
double sim_seconds_since(long long wall_ms);

// The controller's time of day for a simulated moment: the real start
// moment plus simulated seconds, as "Thu Mar 17 14:05:09 GMT 2009".
std::string sim_stamp(long long start_wall_ms, double sim_seconds);

// Sleeps for real seconds, whatever the scale (hanging commands).
void sleep_unscaled(double seconds);

// ORVEX_CTLSIM_CONNECT_MS in seconds: what a connection costs before the
// command runs (a remote shell's handshake), real time; 0 when unset.
double connect_seconds();

}  // namespace ctlsim
