// The 19 release labels that the catalogues' release groups are keyed by, and
// sets of them as table data.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace orvex {

namespace release {

// The releases in ascending order; v7_0_1 stands for the label "VALDOS7.0.1".
enum Release : std::uint8_t {
  v6_5, v6_5_6,
  v7_0, v7_0_1, v7_0_2, v7_0_3, v7_0_4, v7_0_5, v7_0_6, v7_0_7,
  v7_1, v7_1_1, v7_1_2, v7_1_3,
  v7_2, v7_2_1, v7_2_2, v7_2_3,
  v7_3,
};

constexpr int kCount = 19;

}  // namespace release

using Release = release::Release;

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
