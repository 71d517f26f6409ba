// What must hold for every row of both catalogues.
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "catalogue/poststats_catalogue.h"
#include "catalogue/prestats_catalogue.h"
#include "discovery/release.h"
#include "orvex/limits.h"
#include "support/test_support.h"

namespace orvex {
namespace {

struct Named {
  const char* name;
  // A function instead of a reference, so the catalogue is fetched when a test runs and not while
  // the parameters are being registered.
  const Catalogue& (*catalogue)();
};

// GoogleTest finds this by argument lookup and shows the name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const Named& c, std::ostream* os) { *os << c.name; }

class CatalogueTableTest : public ::testing::TestWithParam<Named> {
 protected:
  const Catalogue& catalogue() const { return GetParam().catalogue(); }
};

std::string prefix_of(const char* group) {
  // Counts the characters before the first digit: "RC9" gives 2 and so "RC". A name without digits
  // is returned whole.
  std::size_t digits = std::strcspn(group, "0123456789");
  return std::string(group, digits);
}

// Reads the digits after the prefix, so "RC9" gives 9; a name without digits gives 0.
int number_of(const char* group) { return std::atoi(group + prefix_of(group).size()); }

TEST_P(CatalogueTableTest, RowsUseKnownConditionsAndReleases) {
  for (const CatalogueRow& row : *catalogue().rows) {
    SCOPED_TRACE(group_name(row.group));
    // Masking with the complement leaves only bits that are not known conditions, so one stray bit
    // makes the result non-zero.
    EXPECT_EQ(row.condition & ~static_cast<std::uint32_t>(known_conditions()), 0u);
    // The qtree step's words belong to the walker, never to a row.
    EXPECT_EQ(row.condition & (when::fennmark_non_zero | when::vkx_rebuild), 0u);
    if (!row.releases.common()) {
      // A row that is not common has to name at least one release, or it could never apply, and
      // may not set a bit beyond the known labels.
      EXPECT_NE(row.releases.bits, 0u);
      EXPECT_EQ(row.releases.bits & ~kEveryLabel.bits, 0u);
    }
  }
}

TEST_P(CatalogueTableTest, GroupNamesMatchSectionAndScope) {
  std::map<Section, int> last_common;
  for (const CatalogueRow& row : *catalogue().rows) {
    SCOPED_TRACE(group_name(row.group));
    std::string prefix = prefix_of(group_name(row.group));
    const char* want = row.section == Section::config ? (row.releases.common() ? "C" : "RC")
                                                      : (row.releases.common() ? "P" : "RP");
    EXPECT_EQ(prefix, want);
    // The map starts each section at 0, so the first common row has to be number 1. Rows C1, C3
    // would fail, as 3 is compared with 2.
    if (row.releases.common()) {
      // Common groups are walked in table order: C1, C2, ... with none left out.
      EXPECT_EQ(number_of(group_name(row.group)), ++last_common[row.section]);
    }
  }
}

TEST_P(CatalogueTableTest, NoReleaseGetsTwoRowsOfOneGroup) {
  std::set<std::string> seen;
  for (const CatalogueRow& row : *catalogue().rows) {
    if (row.releases.common()) continue;
    for (int r = 0; r < release::kCount; ++r) {
      if (!row.releases.contains(static_cast<Release>(r))) continue;
      std::string key = std::string(group_name(row.group)) + "@" + release_label(static_cast<Release>(r));
      EXPECT_TRUE(seen.insert(key).second) << key;
    }
  }
}

TEST_P(CatalogueTableTest, EntryTextsFitAndPlaceholdersGoToTanvelLists) {
  for (const CatalogueRow& row : *catalogue().rows) {
    SCOPED_TRACE(group_name(row.group));
    EXPECT_FALSE(row.entries.empty());
    for (const char* entry : row.entries) {
      std::string text = entry;
      EXPECT_FALSE(text.empty());
      EXPECT_LE(text.size(), limits::kCommandTemplate);
      // The text is placed inside a quoted remote command, where a quote would end the argument
      // early and a line break would split the line.
      EXPECT_EQ(text.find_first_of("\"\n\r\t"), std::string::npos) << text;
      EXPECT_NE(text.front(), ' ') << text;
      bool placeholder =
          text.find("TLNAME") != std::string::npos || text.find("TLPATH") != std::string::npos;
      if (placeholder) {
        // A placeholder has to be filled in before the text is a usable command, so such an entry
        // may only be put on a list.
        EXPECT_NE(row.destination, Destination::run_now) << text;
      }
      if (row.destination != Destination::run_now && !placeholder) {
        // The one template without a placeholder: the 6.5 registry read of RC9.
        EXPECT_EQ(text, "rdfile /etc/registry");
        EXPECT_EQ(row.group, Group::RC9);
      }
    }
  }
}

TEST_P(CatalogueTableTest, OrderRowsCoverEveryReleaseOncePerSection) {
  for (Section section : {Section::config, Section::perf}) {
    // Counted afresh for each section, since a release needs one order row for config and another
    // for perf.
    std::map<int, int> rows_per_release;
    for (const GroupOrderRow& order : *catalogue().order) {
      if (order.section != section) continue;
      EXPECT_FALSE(order.releases.common());
      std::set<Group> groups;
      for (Group group : order.groups) {
        // A group listed twice in one order would have its commands run twice.
        EXPECT_TRUE(groups.insert(group).second) << group_name(group);
        bool exists = false;
        for (const CatalogueRow& row : *catalogue().rows) {
          // Section, release scope and group have to match together; a common row of that name
          // would not do, because order rows govern only release rows.
          exists |= row.section == section && !row.releases.common() &&
                    row.group == group;
        }
        EXPECT_TRUE(exists) << group_name(group);
      }
      for (int r = 0; r < release::kCount; ++r) {
        if (order.releases.contains(static_cast<Release>(r))) ++rows_per_release[r];
      }
    }
    for (int r = 0; r < release::kCount; ++r) {
      // A release in no order row reads as 0 here and would get none of its groups; a count of 2
      // would leave its order ambiguous.
      EXPECT_EQ(rows_per_release[r], 1) << release_label(static_cast<Release>(r));
    }
  }
}

// The converse of the order check: a row whose group is missing from its release's order would be
// skipped without any error.
TEST_P(CatalogueTableTest, EveryReleaseRowIsReachedByItsOrder) {
  for (const CatalogueRow& row : *catalogue().rows) {
    if (row.releases.common()) continue;
    for (int r = 0; r < release::kCount; ++r) {
      if (!row.releases.contains(static_cast<Release>(r))) continue;
      bool reached = false;
      for (const GroupOrderRow& order : *catalogue().order) {
        // Only the order row for the same section and the same release counts; being listed for
        // another release does not make this row reachable.
        if (order.section != row.section || !order.releases.contains(static_cast<Release>(r))) {
          continue;
        }
        for (Group group : order.groups) reached |= group == row.group;
      }
      EXPECT_TRUE(reached) << group_name(row.group) << " for " << release_label(static_cast<Release>(r));
    }
  }
}

// The returned name becomes part of the test name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(CatalogueTables, CatalogueTableTest,
                         ::testing::Values(Named{"Prestats", prestats_catalogue},
                                           Named{"Poststats", poststats_catalogue}),
                         [](const auto& info) { return std::string(info.param.name); });

// Applies to this catalogue alone and therefore stands outside the parameterised tests.
TEST(CatalogueTablePoststats, AppendsNothingToTheConfigurationList) {
  for (const CatalogueRow& row : *poststats_catalogue().rows) {
    EXPECT_NE(row.destination, Destination::tanvel_config) << group_name(row.group);
  }
}

TEST(CatalogueReleases, EnumFollowsTheDiscoveryReleaseTable) {
  // Asserted first because the loops turn plain numbers up to kCount into releases and look up
  // their labels.
  ASSERT_EQ(kReleaseTableSize, static_cast<std::size_t>(release::kCount));
  // Fixed points through the table: a label inserted or dropped in only one of the two places
  // shifts the anchors after it. The round trip below would not notice two labels that had changed
  // places.
  const std::pair<Release, const char*> anchors[] = {
      {release::v6_5, "VALDOS6.5"},     {release::v6_5_6, "VALDOS6.5.6"},
      {release::v7_0, "VALDOS7.0"},     {release::v7_0_7, "VALDOS7.0.7"},
      {release::v7_1, "VALDOS7.1"},     {release::v7_1_3, "VALDOS7.1.3"},
      {release::v7_2, "VALDOS7.2"},     {release::v7_2_3, "VALDOS7.2.3"},
      {release::v7_3, "VALDOS7.3"},
  };
  for (const auto& [r, label] : anchors) EXPECT_STREQ(release_label(r), label);
  for (int r = 0; r < release::kCount; ++r) {
    EXPECT_EQ(release_of_label(release_label(static_cast<Release>(r))), static_cast<Release>(r));
  }
  // The lookup is exact: a bare or unlisted label, a trailing space, lower case, a missing prefix
  // and empty text all give no release.
  for (const char* other : {"VALDOS", "VALDOS7.2.9", "VALDOS7.0.1 ", "valdos7.3", "7.3", ""}) {
    EXPECT_FALSE(release_of_label(other).has_value()) << other;
  }
}

}  // namespace
}  // namespace orvex
