#include "app/config_rhythm.h"

namespace orvex {

bool ConfigRhythm::perf_only_for(int iteration, bool current_perf_only) {
  bool perf_only = current_perf_only;
  if (iteration != 1) perf_only = true;
  // The countdown is not touched in the last iteration.
  if (iteration == iterations || --countdown < 0) {
    perf_only = perf_only_requested;
    countdown = iterations / 10;
  }
  return perf_only;
}

}  // namespace orvex
