/*
 * Supplies the shared walker with the prestats rows, their group order and a qtree step that reads
 * and then resets each volume.
 */
#include "catalogue/prestats_catalogue.h"

#include "catalogue/catalogue_tables.h"
#include "core/output.h"

namespace orvex {

MaybeEnd prestats_qtree_stats(const CommandSink& sink, const ControllerRecord& controller) {
  for (const std::string& volume : controller.safe_volumes) {
    // Read before the -z below, which zeroes the counters: the other order would lose their
    // values.
    if (MaybeEnd end = run_volume_command(sink, controller, format("qtree stats %s", volume.c_str()))) {
      return end;
    }
    // Volumes a and b give a, a -z, b, b -z; an end between a pair leaves that volume read but not
    // reset.
    if (MaybeEnd end =
            run_volume_command(sink, controller, format("qtree stats -z %s", volume.c_str()))) {
      return end;
    }
  }
  return std::nullopt;
}

const Catalogue& prestats_catalogue() {
  // Built on the first call and kept until exit, so the returned reference stays valid.
  static const Catalogue catalogue = {"PRESTATS", &prestats_rows(), &prestats_group_order(),
                                      prestats_qtree_stats};
  return catalogue;
}

MaybeEnd run_prestats_catalogue(const CatalogueTarget& target) {
  return walk_catalogue(prestats_catalogue(), target);
}

}  // namespace orvex
