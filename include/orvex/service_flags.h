// The current controller's licence counts and modes, reloaded each time a phase
// turns to the next controller. legacy_mode starts set: it is the stats-mode
// switch that the process runner reads before any controller is loaded.
#pragma once

#include "orvex/licence_counts.h"

namespace orvex {

struct ServiceFlags : LicenceCounts {
  bool nfs_only = false;
  int processors = 0;
  bool legacy_mode = true;
};

}  // namespace orvex
