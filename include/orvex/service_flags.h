// The current controller's licence counts and modes, reloaded each time a phase
// turns to the next controller. legacy_mode starts at 1: it is the stats-mode
// switch that the process runner reads before any controller is loaded.
#pragma once

#include "orvex/licence_counts.h"

namespace orvex {

struct ServiceFlags : LicenceCounts {
  int nfs_only = 0;
  int processors = 0;
  int legacy_mode = 1;
};

}  // namespace orvex
