// The prestats catalogue: the configuration snapshot and the counter
// baselines, resets and stats-instance starts that open a sampling period.
#pragma once

#include "catalogue/catalogue_walker.h"

namespace orvex {

// Walks the prestats catalogue for the target's controller (see
// walk_catalogue). Precondition: its service flags are loaded.
MaybeEnd run_prestats_catalogue(const CatalogueTarget& target);

// For each safe volume of the controller, in list order, runs
// "qtree stats <volume>" and then "qtree stats -z <volume>".
MaybeEnd prestats_qtree_stats(const CommandSink& sink, const ControllerRecord& controller);

// The prestats table and its release-group order, for the walker and tests.
const Catalogue& prestats_catalogue();

}  // namespace orvex
