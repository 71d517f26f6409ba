// The poststats catalogue: the configuration epilogue and the reading of the
// counters and stats instances that the prestats catalogue reset or started.
#pragma once

#include "catalogue/catalogue_walker.h"

namespace orvex {

// Walks the poststats catalogue for the target's controller (see
// walk_catalogue). Same precondition as run_prestats_catalogue.
MaybeEnd run_poststats_catalogue(const CatalogueTarget& target);

// For each safe volume of the controller, in list order, runs
// "qtree stats <volume>".
MaybeEnd poststats_qtree_stats(const CommandSink& sink, const ControllerRecord& controller);

// The poststats table and its release-group order, for the walker and tests.
const Catalogue& poststats_catalogue();

}  // namespace orvex
