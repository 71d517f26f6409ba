// The prestats catalogue: the configuration snapshot and the counter
// baselines, resets and stats-instance starts that open a sampling period.
#pragma once

#include "catalogue/catalogue_table.h"

namespace orvex {

// Walks the prestats catalogue for the current controller (see
// walk_catalogue). Precondition: the current controller is set and
// detect_services has loaded its service flags.
void run_prestats_catalogue();

// For each safe volume of the current controller, in list order, runs
// "qtree stats <volume>" and then "qtree stats -z <volume>".
void prestats_qtree_stats();

// The prestats table and its release-group order, for the walker and tests.
const Catalogue& prestats_catalogue();

}  // namespace orvex
