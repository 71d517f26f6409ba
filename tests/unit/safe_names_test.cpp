/*
 * Checks the rules that decide whether a name may go into a command line or become a host file
 * name, and the helpers that cut names out of text and collect them. The two name checks run over
 * one shared table, so the difference between them shows row by row. The helpers are tested
 * singly, each at the edge where it stops: inner blanks, tabs and a full list.
 */
#include "discovery/safe_names.h"

#include <gtest/gtest.h>

#include <string>

namespace orvex {
namespace {

struct NameCase {
  const char* name;
  std::string text;
  bool safe;       // may stand in a command line
  bool file_safe;  // may also become a host file name
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class SafeNameTest : public ::testing::TestWithParam<NameCase> {};

// The file rule is the stricter one: no row is fit for a file name without also being fit for a
// command line.
TEST_P(SafeNameTest, AppliesTheNameRules) {
  const NameCase& c = GetParam();
  EXPECT_EQ(is_safe_name(c.text, 255), c.safe);
  EXPECT_EQ(is_safe_file_name(c.text, 255), c.file_safe);
}

// Shell operators, quotes, percent signs, blanks and control characters fail both checks.
// Backslash, colon, star and question mark fail only as file names, and so do "." and "..", while
// "..." passes. Bytes above 0x7f pass both. The Nul case gives its length, 4, because a plain
// literal would end at the zero byte and test just "tv".
INSTANTIATE_TEST_SUITE_P(
    SafeNameRules, SafeNameTest,
    ::testing::Values(
        NameCase{"Plain", "tanvel1", true, true},
        NameCase{"PathLike", "/vol/vol0/tv1", true, false},
        NameCase{"DashesDotsDigits", "e0a-1.vlan_20", true, true},
        NameCase{"Empty", "", false, false},
        NameCase{"Blank", "tv 1", false, false},
        NameCase{"Tab", "tv\t1", false, false},
        NameCase{"CarriageReturn", "tv1\r", false, false},
        NameCase{"Escape", "tv\x1b[0m", false, false},
        NameCase{"Delete", "tv\x7f", false, false},
        NameCase{"Nul", std::string("tv\0x", 4), false, false},
        NameCase{"DoubleQuote", "tv\"1", false, false},
        NameCase{"Ampersand", "tv&calc", false, false},
        NameCase{"Pipe", "tv|more", false, false},
        NameCase{"Less", "tv<in", false, false},
        NameCase{"Greater", "tv>out", false, false},
        NameCase{"Caret", "tv^1", false, false},
        NameCase{"Percent", "%COMSPEC%", false, false},
        NameCase{"Semicolon", "tv;reboot", false, false},
        NameCase{"Backslash", "a\\b", true, false},
        NameCase{"Colon", "c:x", true, false},
        NameCase{"Star", "v*", true, false},
        NameCase{"Question", "v?", true, false},
        NameCase{"Dot", ".", true, false},
        NameCase{"DotDot", "..", true, false},
        NameCase{"ThreeDots", "...", true, true},
        NameCase{"NonAscii", "vol\xc3\xa9", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit itself is still allowed: 255 characters pass and 256 fail.
TEST(SafeNameLength, LongestAllowedNamePassesOneMoreFails) {
  EXPECT_TRUE(is_safe_name(std::string(255, 'v'), 255));
  EXPECT_FALSE(is_safe_name(std::string(256, 'v'), 255));
  EXPECT_FALSE(is_safe_file_name(std::string(256, 'v'), 255));
}

// The blank inside "a b" stays, so a cleaned name can still fail is_safe_name. A line of blanks
// comes out empty.
TEST(SafeNameClean, StripsLineEndsAndSurroundingBlanksOnly) {
  EXPECT_EQ(clean_name("  tv1 \t\r\n"), "tv1");
  EXPECT_EQ(clean_name("tv1\n"), "tv1");
  EXPECT_EQ(clean_name("a b\r\n"), "a b");
  EXPECT_EQ(clean_name(" \r\n"), "");
}

// A run of spaces gives no empty words, but tabs and line ends stay inside the words, as in
// "running\n".
TEST(SafeNameWords, SplitsAtSpacesOnly) {
  EXPECT_EQ(space_separated_words("  tv1   running\n"),
            (std::vector<std::string>{"tv1", "running\n"}));
  EXPECT_EQ(space_separated_words("a\tb c"), (std::vector<std::string>{"a\tb", "c"}));
  EXPECT_TRUE(space_separated_words("   ").empty());
}

// The limit counts entries. At 2 the third append returns false and leaves the list as it was.
TEST(SafeNameLimit, ListStopsGrowingAtItsLimit) {
  std::vector<std::string> list;
  EXPECT_TRUE(append_within_limit(list, "a", 2));
  EXPECT_TRUE(append_within_limit(list, "b", 2));
  EXPECT_FALSE(append_within_limit(list, "c", 2));
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace orvex
