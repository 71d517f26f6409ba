#include "core/masking.h"

#include "support/test_support.h"

namespace orvex {
namespace {

struct MaskCase {
  const char* name;
  std::string pattern;
  std::vector<std::string> secrets;
  std::string text;
  std::string expected;
};
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class MaskingTest : public ::testing::TestWithParam<MaskCase> {
 protected:
  FakePlatformScope scope_;
};

TEST_P(MaskingTest, MasksEveryOccurrenceKeepingTheLength) {
  const MaskCase& c = GetParam();
  settings_to_set().mask_pattern = c.pattern;
  settings_to_set().secrets = c.secrets;
  EXPECT_EQ(masked(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaskingTest,
    ::testing::Values(
        MaskCase{"Empty", "", {}, "rsh.exe c1 -l root:pw", "rsh.exe c1 -l root:pw"},
        MaskCase{"Once", "pw", {"pw"}, "-l root:pw -n", "-l root:** -n"},
        MaskCase{"Twice", "ab", {"ab"}, "ab xab", "** x**"},
        MaskCase{"LoginEqualsPassword", "root", {"root"}, "-l root:root", "-l ****:****"},
        MaskCase{"AsterisksEnd", "**", {"**"}, "a**b****", "a**b****"},
        MaskCase{"InsideName", "c1", {"c1"}, "rsh.exe c1x", "rsh.exe **x"},
        // Two passwords: the earlier one stays masked too.
        MaskCase{"EveryPassword", "pw2", {"pw1", "pw2"},
                 "-l u:pw1 -pw pw2", "-l u:*** -pw ***"},
        // A password inside another is not left half shown.
        MaskCase{"LongestFirst", "ab", {"ab", "xaby"}, "xaby ab", "**** **"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvex
