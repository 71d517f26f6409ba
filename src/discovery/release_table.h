// The releases orvex knows, in ascending order: one list for discovery (the
// number each label starts at) and for the catalogues (the release groups).
// A release is added here and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvex {

namespace release {

// v7_0_1 stands for the label "VALDOS7.0.1"; the value indexes kReleaseTable.
enum Release : std::uint8_t {
  v6_5, v6_5_6,
  v7_0, v7_0_1, v7_0_2, v7_0_3, v7_0_4, v7_0_5, v7_0_6, v7_0_7,
  v7_1, v7_1_1, v7_1_2, v7_1_3,
  v7_2, v7_2_1, v7_2_2, v7_2_3,
  v7_3,
  kCount_,
};

constexpr int kCount = kCount_;

}  // namespace release

using Release = release::Release;

// One row of the release table. Columns:
//   id       the release, equal to the row's index
//   lowest   the lowest release number (major * 100 + minor * 10 + patch)
//            that maps to the label
//   label    the release label the catalogues compare against
struct ReleaseRow {
  Release id;
  int lowest;
  const char* label;
};

inline constexpr ReleaseRow kReleaseTable[] = {
    {release::v6_5, 650, "VALDOS6.5"},       {release::v6_5_6, 656, "VALDOS6.5.6"},
    {release::v7_0, 700, "VALDOS7.0"},       {release::v7_0_1, 701, "VALDOS7.0.1"},
    {release::v7_0_2, 702, "VALDOS7.0.2"},   {release::v7_0_3, 703, "VALDOS7.0.3"},
    {release::v7_0_4, 704, "VALDOS7.0.4"},   {release::v7_0_5, 705, "VALDOS7.0.5"},
    {release::v7_0_6, 706, "VALDOS7.0.6"},   {release::v7_0_7, 707, "VALDOS7.0.7"},
    {release::v7_1, 710, "VALDOS7.1"},       {release::v7_1_1, 711, "VALDOS7.1.1"},
    {release::v7_1_2, 712, "VALDOS7.1.2"},   {release::v7_1_3, 713, "VALDOS7.1.3"},
    {release::v7_2, 720, "VALDOS7.2"},       {release::v7_2_1, 721, "VALDOS7.2.1"},
    {release::v7_2_2, 722, "VALDOS7.2.2"},   {release::v7_2_3, 723, "VALDOS7.2.3"},
    {release::v7_3, 730, "VALDOS7.3"},
};
inline constexpr std::size_t kReleaseTableSize = sizeof kReleaseTable / sizeof kReleaseTable[0];

namespace release {

// Every release has its row, at its own index, in ascending order.
constexpr bool table_is_consistent() {
  if (kReleaseTableSize != static_cast<std::size_t>(kCount)) return false;
  for (std::size_t i = 0; i < kReleaseTableSize; ++i) {
    if (static_cast<std::size_t>(kReleaseTable[i].id) != i) return false;
    if (i > 0 && kReleaseTable[i - 1].lowest >= kReleaseTable[i].lowest) return false;
  }
  return true;
}
static_assert(table_is_consistent(), "kReleaseTable must list every release once, in order");

}  // namespace release

}  // namespace orvex
