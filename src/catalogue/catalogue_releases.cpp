#include "catalogue/catalogue_releases.h"

#include "discovery/release.h"

namespace orvex {

// Release values index the rows of the discovery release table, which holds
// the labels; a unit test checks that the two line up.
const char* release_label(Release r) { return kReleaseTable[static_cast<int>(r)].label; }

std::optional<Release> release_of_label(const std::string& label) {
  for (int i = 0; i < release::kCount && static_cast<std::size_t>(i) < kReleaseTableSize; ++i) {
    if (label == kReleaseTable[i].label) return static_cast<Release>(i);
  }
  return std::nullopt;
}

}  // namespace orvex
