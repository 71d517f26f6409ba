#include "app/config_rhythm.h"

namespace orvex {

int ConfigRhythm::perf_only_for(int iteration, int current_perf_only) {
  int perf_only = current_perf_only;
  if (iteration != 1) perf_only = 1;
  // The countdown is not touched in the last iteration.
  if (iteration == iterations || --countdown < 0) {
    perf_only = perf_only_requested;
    countdown = iterations / 10;
  }
  return perf_only;
}

}  // namespace orvex
