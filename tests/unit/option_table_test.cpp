// What must hold for every row of the option table, and for the usage text
// that documents it.
#include "app/option_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "app/usage.h"
#include "support/fake_scope.h"
#include "support/test_support.h"

namespace orvex {
namespace {

bool has_flags(const OptionRow& row) {
  for (const FlagEffect& effect : row.sets) {
    if (effect.flag != nullptr) return true;
  }
  return false;
}

TEST(OptionTable, EveryRowKeepsTheTableRules) {
  std::set<char> letters;
  int version_rows = 0;
  for (const OptionRow& row : option_table()) {
    SCOPED_TRACE(std::string("-") + row.letter);
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(row.letter)));
    EXPECT_TRUE(letters.insert(row.letter).second) << "letter in two rows";

    // The used places come first and name a flag once: a later effect on the
    // same flag would undo the first.
    std::vector<bool RunSettings::*> flags;
    bool gap = false;
    for (const FlagEffect& effect : row.sets) {
      if (effect.flag == nullptr) {
        gap = true;
        continue;
      }
      EXPECT_FALSE(gap) << "a flag after an unused place";
      EXPECT_EQ(std::find(flags.begin(), flags.end(), effect.flag), flags.end())
          << "a flag set twice";
      flags.push_back(effect.flag);
    }

    switch (row.takes) {
      case Takes::version:
        ++version_rows;
        // Acts before anything is read or set.
        EXPECT_FALSE(row.counted);
        EXPECT_FALSE(row.list);
        EXPECT_EQ(row.max_value, 0u);
        EXPECT_EQ(row.text, nullptr);
        EXPECT_FALSE(has_flags(row));
        EXPECT_EQ(row.apply, nullptr);
        break;
      case Takes::nothing:
        // No value: nothing to receive, split or measure.
        EXPECT_EQ(row.text, nullptr);
        EXPECT_FALSE(row.list);
        EXPECT_EQ(row.max_value, 0u);
        EXPECT_TRUE(has_flags(row) || row.apply != nullptr) << "a flag that does nothing";
        break;
      case Takes::value:
        // A value nobody receives would be dropped without a word.
        EXPECT_TRUE(row.text != nullptr || row.apply != nullptr) << "a value that goes nowhere";
        // Only apply sees the items.
        if (row.list) {
          EXPECT_NE(row.apply, nullptr);
        }
        break;
    }
  }
  EXPECT_EQ(version_rows, 1);
}

// The usage text shows the options of the table and no others, all but the
// hidden ones, as "[-x]" when it takes no value and "[-x ..." when it does.
TEST(OptionTable, UsageTextShowsEveryOptionButTheHiddenOnes) {
  FakePlatformScope scope;
  const std::string hidden = "aoOMHz";
  testing::internal::CaptureStdout();
  print_usage(test::run_sink());
  const std::string usage = testing::internal::GetCapturedStdout();
  std::string letters;
  for (const OptionRow& row : option_table()) letters += row.letter;
  for (std::size_t at = usage.find("[-"); at != std::string::npos; at = usage.find("[-", at + 1)) {
    const char letter = usage[at + 2];
    EXPECT_NE(letters.find(letter), std::string::npos) << "usage shows -" << letter;
  }
  for (const OptionRow& row : option_table()) {
    SCOPED_TRACE(std::string("-") + row.letter);
    const std::string flag_form = std::string("[-") + row.letter + "]";
    const std::string value_form = std::string("[-") + row.letter + " ";
    const bool as_flag = usage.find(flag_form) != std::string::npos;
    const bool as_value = usage.find(value_form) != std::string::npos;
    if (hidden.find(row.letter) != std::string::npos) {
      EXPECT_FALSE(as_flag || as_value) << "a hidden option in the usage text";
    } else {
      EXPECT_EQ(as_flag, row.takes != Takes::value);
      EXPECT_EQ(as_value, row.takes == Takes::value);
    }
  }
}

}  // namespace
}  // namespace orvex
