/*
 * Maps releases to labels and back through kReleaseTable.
 */
#include "catalogue/catalogue_releases.h"

namespace orvex {

// Indexes by enumerator value, so the table's rows must stand in enumerator order.
const char* release_label(Release r) { return kReleaseTable[static_cast<int>(r)].label; }

std::optional<Release> release_of_label(const std::string& label) {
  for (const ReleaseRow& row : kReleaseTable) {
    if (label == row.label) return row.id;
  }
  return std::nullopt;
}

}  // namespace orvex
