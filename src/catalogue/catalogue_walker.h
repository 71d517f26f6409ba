// The one routine that walks a catalogue for a controller.
#pragma once

#include <string>

#include "catalogue/catalogue_table.h"
#include "orvex/process_state.h"

namespace orvex {

// What a walk works on: the run, the controller with its service flags as
// loaded for the phase, the tanvel lists that collect its templates, and
// the sink its commands write to and whose label the walk sets.
struct CatalogueTarget {
  const RunSettings& run;
  const ControllerRecord& record;
  const ServiceFlags& flags;
  TanvelCommandLists& tanvel_lists;
  CommandSink& sink;

  ConditionContext conditions() const { return {run, flags, record}; }
};

// Empties both tanvel lists, then, unless perf_only, sets the label
// "CONFIG <controller> <phase>" and walks the CONFIG section; unless
// config_only, sets "PERF <controller> <phase>", walks the PERF section and,
// when the fennmark count is non-zero and the record's vkx_rebuild is set, runs
// the catalogue's qtree step. A section walks its common groups in table
// order, then, for one of the 19 release labels, that release's groups in
// the order its GroupOrderRow gives. Leaves the section label as it is.
// Stops at the first command that ends the run.
MaybeEnd walk_catalogue(const Catalogue& catalogue, const CatalogueTarget& target);

// Handles one row's entries in order, according to its destination.
MaybeEnd handle_row_entries(const CatalogueRow& row, const CatalogueTarget& target);

// Runs a per-volume command through run_controller_command, cut at
// limits::kCommandTemplate characters like the command buffer it stands for.
MaybeEnd run_volume_command(const CommandSink& sink, const ControllerRecord& controller,
                            std::string text);

}  // namespace orvex
