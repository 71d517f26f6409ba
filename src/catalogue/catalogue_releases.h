// Sets of the releases (discovery's release table) that the catalogues'
// release groups are keyed by, as table data.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "discovery/release_table.h"

namespace orvex {

// A set of releases, or the mark of a common group, which every label gets,
// recognised or not.
struct ReleaseSet {
  std::uint32_t bits = 0;

  static constexpr std::uint32_t kCommonBit = 1u << 31;

  constexpr bool common() const { return bits == kCommonBit; }
  constexpr bool contains(Release r) const {
    return common() || (bits & (1u << static_cast<unsigned>(r))) != 0;
  }
  constexpr bool operator==(ReleaseSet other) const { return bits == other.bits; }
};

// The set of the releases listed.
constexpr ReleaseSet in(std::initializer_list<Release> releases) {
  ReleaseSet set;
  for (Release r : releases) set.bits |= 1u << static_cast<unsigned>(r);
  return set;
}

// All 19 labels; unrecognised labels are not in it.
constexpr ReleaseSet kEveryLabel{(1u << release::kCount) - 1};
// The mark of a common group.
constexpr ReleaseSet kCommon{ReleaseSet::kCommonBit};

// The whole label, e.g. "VALDOS7.0.1".
const char* release_label(Release r);

// The release whose label equals the text as a whole; none for any other text,
// the bare "VALDOS" included.
std::optional<Release> release_of_label(const std::string& label);

}  // namespace orvex
