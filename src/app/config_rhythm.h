// Which iterations collect configuration: the first and the last always,
// and in long runs about one in every tenth in between.
#pragma once

namespace orvex {

struct ConfigRhythm {
  int iterations = 1;
  bool perf_only_requested = false;
  int countdown = 0;

  ConfigRhythm(int iterations_, bool perf_only_requested_)
      : iterations(iterations_), perf_only_requested(perf_only_requested_),
        countdown(iterations_ / 10) {}

  // The perf_only value for the given 1-based iteration; call once per
  // iteration, in order.
  bool perf_only_for(int iteration, bool current_perf_only);
};

}  // namespace orvex
