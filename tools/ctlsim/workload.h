// How busy a simulated controller is: the factor in its "load" file scales
// the rates its sampling commands report, so that two runs can differ in
// their workload and nothing else.
#pragma once

#include "controller.h"

namespace ctlsim {

// The factor of the "load" file (a decimal number above 0, at most
// kMaxLoadFactor); 1 when the file is missing or holds anything else.
constexpr double kMaxLoadFactor = 100;
double load_factor(const Controller& controller);

}  // namespace ctlsim
