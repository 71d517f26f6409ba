// The poststats catalogue: the configuration epilogue and the reading of the
// counters and stats instances that the prestats catalogue reset or started.
#pragma once

#include "catalogue/catalogue_table.h"

namespace orvex {

// Walks the poststats catalogue for the current controller (see
// walk_catalogue). Same precondition as run_prestats_catalogue.
void run_poststats_catalogue();

// For each safe volume of the current controller, in list order, runs
// "qtree stats <volume>".
void poststats_qtree_stats();

// The poststats table and its release-group order, for the walker and tests.
const Catalogue& poststats_catalogue();

}  // namespace orvex
