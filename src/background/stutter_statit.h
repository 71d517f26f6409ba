// statit over the sampling period: one long report of the first half (or
// of all of it), then short reports of one sample interval each, the slices.
#pragma once

#include "background/worker.h"
#include "orvex/run_settings.h"

namespace orvex {

// What the worker will run, worked out once from the settings and the
// controller's statit mode.
struct StatitPlan {
  int whole_seconds = 0;       // W: F x S
  int first_half_seconds = 0;  // H: F x S with -K, else (F / 2) x S
  int slices = 0;              // N: S - 2 with -K, or with -H and stutter; S / 2 - 2
                               // without -H; -1 with -H and -k
  bool long_report = false;    // the long report runs at all
  bool first_half = false;     // its title says "first 1/2" and it lasts H, else W
  bool run_slices = false;     // stutter mode, stutter wanted and N at least 1
  bool separator = false;      // "..." before the first slice (after a long report's place)
};

StatitPlan plan_stutter_statit(const RunSettings& run, StatitMode statit_mode);

// The body of the stutter statit kind on the worker's controller and file.
void run_stutter_statit(BackgroundWorker& worker);

}  // namespace orvex
