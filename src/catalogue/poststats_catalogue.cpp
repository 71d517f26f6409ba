#include "catalogue/poststats_catalogue.h"

#include "catalogue/catalogue_tables.h"
#include "catalogue/catalogue_walker.h"
#include "orvex/process_state.h"
#include "run/output.h"

namespace orvex {

void poststats_qtree_stats() {
  for (const std::string& volume : current_controller().safe_volumes) {
    run_volume_command(format("qtree stats %s", volume.c_str()));
  }
}

const Catalogue& poststats_catalogue() {
  static const Catalogue catalogue = {"POSTSTATS", &poststats_rows(), &poststats_group_order(),
                                      poststats_qtree_stats};
  return catalogue;
}

void run_poststats_catalogue() { walk_catalogue(poststats_catalogue()); }

}  // namespace orvex
