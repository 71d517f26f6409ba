// The collection driver: start-up, the controller probes, the iterations and
// the end of run.
#pragma once

namespace orvex {

// The whole run; returns only by ending the process.
[[noreturn]] void run_orvex(int argc, char** argv);

void prestats_phase();
void poststats_phase();

}  // namespace orvex
