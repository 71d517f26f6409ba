/*
 * Ties the poststats rows, their group order and a per-volume qtree step into one catalogue, which
 * the shared walker runs against a target.
 */
#include "catalogue/poststats_catalogue.h"

#include "catalogue/catalogue_tables.h"
#include "core/output.h"

namespace orvex {

MaybeEnd poststats_qtree_stats(const CommandSink& sink, const ControllerRecord& controller) {
  for (const std::string& volume : controller.safe_volumes) {
    // The first end a command returns skips the volumes after it; an empty list gives nullopt.
    if (MaybeEnd end = run_volume_command(sink, controller, format("qtree stats %s", volume.c_str()))) {
      return end;
    }
  }
  return std::nullopt;
}

const Catalogue& poststats_catalogue() {
  static const Catalogue catalogue = {"POSTSTATS", &poststats_rows(), &poststats_group_order(),
                                      poststats_qtree_stats};
  return catalogue;
}

MaybeEnd run_poststats_catalogue(const CatalogueTarget& target) {
  return walk_catalogue(poststats_catalogue(), target);
}

}  // namespace orvex
