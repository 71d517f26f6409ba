#include "catalogue/prestats_catalogue.h"

#include "catalogue/catalogue_tables.h"
#include "catalogue/catalogue_walker.h"
#include "orvex/process_state.h"
#include "run/output.h"

namespace orvex {

void prestats_qtree_stats() {
  for (const std::string& volume : current_controller().safe_volumes) {
    run_volume_command(format("qtree stats %s", volume.c_str()));
    run_volume_command(format("qtree stats -z %s", volume.c_str()));
  }
}

const Catalogue& prestats_catalogue() {
  static const Catalogue catalogue = {"PRESTATS", &prestats_rows(), &prestats_group_order(),
                                      prestats_qtree_stats};
  return catalogue;
}

void run_prestats_catalogue() { walk_catalogue(prestats_catalogue()); }

}  // namespace orvex
