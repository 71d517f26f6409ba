/*
 * Checks that passwords are masked both in a remote command line and in the program's own
 * arguments. The parameterized cases send a command line through parse_command_line, which fills
 * the settings; build_remote_prefix reads those settings, and masked turns the joined line into
 * its display copy. Parsing must therefore come before the prefix is built. The last test skips
 * parsing: it sets the secrets directly and compares what shown_arguments returns.
 */
#include "core/masking.h"

#include "app/command_line.h"
#include "discovery/probe.h"
#include "support/test_support.h"

namespace orvex {
namespace {

// The command line parsed, then a command line built on c1's remote prefix
// as the run builds it, and its display copy.
struct MaskCase {
  const char* name;
  std::vector<std::string> args;
  std::string command;   // what follows the prefix
  std::string expected;  // the display copy of prefix and command
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class MaskingTest : public ::testing::TestWithParam<MaskCase> {
 protected:
  FakePlatformScope scope_;
};

TEST_P(MaskingTest, MasksThePasswordWhereThePrefixPutsIt) {
  const MaskCase& c = GetParam();
  // storage owns the writable characters that argv points into, so it must not grow once the
  // pointers are taken.
  std::vector<std::string> storage{"orvex.exe"};
  storage.insert(storage.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  // The closing null follows the convention of main; the count passed below comes from storage and
  // leaves it out.
  argv.push_back(nullptr);
  testing::internal::CaptureStderr();
  MaybeEnd end = parse_command_line(test::run_sink(), static_cast<int>(storage.size()),
                                    argv.data());
  testing::internal::GetCapturedStderr();
  // Stops here on a refused command line, since the prefix below would rest on settings that were
  // not filled.
  ASSERT_FALSE(end.has_value());
  ControllerRecord record;
  record.name = "c1";
  const std::string line = build_remote_prefix(record, settings()) + c.command;
  EXPECT_EQ(masked(line), c.expected);
}

// The mask goes by place, not by text: with root:root the first root stays and the second becomes
// eight asterisks. The mask has that length for a one-letter password too, so it does not give the
// length away. An empty password gets no mask.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskingTest,
    ::testing::Values(
        MaskCase{"NoPassword", {"-f", "c1"}, "\" qtree status \"",
                 "rsh.exe c1 -l root -n \" qtree status \""},
        // The command holds the password's text: only the login is masked.
        MaskCase{"OnlyTheLogin", {"-l", "root:stat"}, "\" qtree status \"",
                 "rsh.exe c1 -l root:******** -n \" qtree status \""},
        MaskCase{"LoginEqualsPassword", {"-l", "root:root"}, "\" ls \"",
                 "rsh.exe c1 -l root:******** -n \" ls \""},
        MaskCase{"OneMaskForEveryLength", {"-l", "u:a"}, "\" ipconfig /all \"",
                 "rsh.exe c1 -l u:******** -n \" ipconfig /all \""},
        MaskCase{"AsterisksInThePassword", {"-l", "u:**"}, "\" a**b \"",
                 "rsh.exe c1 -l u:******** -n \" a**b \""},
        MaskCase{"QuotedLogin", {"-l", "ad min:p w"}, "\" version \"",
                 "rsh.exe c1 -l \"ad min:********\" -n \" version \""},
        // The client repeats the login in its messages.
        MaskCase{"LoginRepeated", {"-l", "root:stat"}, "Using username \"root:stat\". stat",
                 "rsh.exe c1 -l root:******** -n Using username \"root:********\". stat"},
        MaskCase{"EmptyPassword", {"-l", "u:"}, "\" version \"",
                 "rsh.exe c1 -l u: -n \" version \""},
        // plink too old for -pwfile: the password stands after -pw.
        MaskCase{"OldPlinkArgument", {"-S", "pw:a", "-l", "a"}, "\" ipconfig /all \"",
                 "plink.exe -ssh -x -a -batch -pw ******** -l a c1 \" ipconfig /all \""},
        MaskCase{"KeyFileIsNoPassword", {"-S", "kf:key.ppk"}, "\" version \"",
                 "plink.exe -ssh -x -a -batch -i key.ppk -l root c1 \" version \""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MaskingArguments, ThePasswordPlacesOfTheCommandLine) {
  FakePlatformScope scope;
  settings_to_set().secrets = {"pw1", "stat"};
  std::vector<std::string> storage{"orvex.exe", "-l", "u:stat", "-S", "pw:pw1", "-S", "kf:pw1",
                                   "-f", "stat",  "-a", "stats", "pw1", "-l", "u:"};
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  // The program name is dropped, so 14 arguments give 13. A secret is masked after the login's
  // colon, after pw: and where it is a whole argument, as in -f stat; stats merely contains one
  // and stays, and so does the key file kf:pw1.
  EXPECT_EQ(shown_arguments(static_cast<int>(argv.size()), argv.data()),
            (std::vector<std::string>{"-l", "u:********", "-S", "pw:********", "-S", "kf:pw1",
                                      "-f", "********", "-a", "stats", "********", "-l", "u:"}));
}

}  // namespace
}  // namespace orvex
