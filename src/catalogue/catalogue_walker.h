// The one routine that walks a catalogue for the current controller.
#pragma once

#include <string>

#include "catalogue/catalogue_table.h"

namespace orvex {

// Empties both tanvel lists, then, unless perf_only, sets the label
// "CONFIG <controller> <phase>" and walks the CONFIG section; unless
// config_only, sets "PERF <controller> <phase>", walks the PERF section and,
// when the fennmark count is non-zero and the record's vkx_rebuild is 1, runs
// the catalogue's qtree step. A section walks its common groups in table
// order, then, for one of the 19 release labels, that release's groups in
// the order its GroupOrderRow gives. Precondition: the current controller is
// set and its service flags are loaded. Leaves the section label as it is.
void walk_catalogue(const Catalogue& catalogue);

// Handles one row's entries in order, according to its destination.
void handle_row_entries(const CatalogueRow& row);

// Runs a per-volume command through run_controller_command, cut at
// limits::kCommandTemplate characters like the command buffer it stands for.
void run_volume_command(std::string text);

}  // namespace orvex
