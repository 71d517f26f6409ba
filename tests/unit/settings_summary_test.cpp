/*
 * Runs argument lists through parsing, the conflict check and printing, then compares the text
 * that reaches standard output. One test pins the whole block, a table checks chosen lines for
 * many option mixes and the masking of passwords, and the last covers the source host rows. The
 * parsed settings are shared state, so a FakePlatformScope must exist before summary_for is
 * called, with host name and environment set in between.
 */
#include "app/settings_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvex/process_state.h"
#include "support/fake_scope.h"
#include "support/test_support.h"
#include "app/command_line.h"

namespace orvex {
namespace {

using Strings = std::vector<std::string>;

// Parses the arguments like a run would, then returns the printed summary.
std::string summary_for(const Strings& args) {
  // Fills argv[0], the program name, which the COMMAND_LINE row leaves out.
  Strings storage{"orvex.exe"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into storage, so it must be complete before this loop: a later insertion
  // could move the strings and leave argv dangling.
  for (std::string& arg : storage) argv.push_back(arg.data());
  // The null ends the list as in a real main; argc comes from storage and does not count it.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());
  testing::internal::CaptureStderr();
  // Parsing comes first because it fills the settings used afterwards. Both results must be false,
  // so use only argument lists that parse and do not conflict.
  EXPECT_FALSE(parse_command_line(test::run_sink(), argc, argv.data()));
  EXPECT_FALSE(check_option_conflicts(test::run_sink()));
  // Ends the stderr capture and drops its text, which is not part of the summary.
  testing::internal::GetCapturedStderr();
  testing::internal::CaptureStdout();
  print_settings_summary(test::run_sink(), argc, argv.data());
  return testing::internal::GetCapturedStdout();
}

TEST(SettingsSummary, OnlyOneControllerWholeBlock) {
  FakePlatformScope scope;
  process_state().host_name = "WINHOST";
  // SOURCE_HOST_OS is (null) because this test sets no os variable. COMMAND_LINE puts a blank
  // after each argument, the last one included.
  const std::string expected =
      "*------------- Orvex v7.33_p1 -------------*\n"
      "APP_NAME,            default,    \"\"\n"
      "CONFIG_ONLY,         default,    \"FALSE\"\n"
      "DEBUG,               default,    \"FALSE\"\n"
      "FILER_TARGETS,       set,        \"c1\"\n"
      "FILER_ONLY,          default,    \"FALSE\"\n"
      "ITERATIONS,          default,    \"1\"\n"
      "ITER_INTERVAL,       default,    \"0\"\n"
      "FORCE_ITERATIONS,    default,    \"FALSE\"\n"
      "FILER_LOGIN,         default,    \"root\"\n"
      "FORCED_OS,           default,    \"\"\n"
      "DO_TANVEL,           default,    \"TRUE\"\n"
      "APP_PARAM,           default,    \"\"\n"
      "PERF_ONLY,           default,    \"FALSE\"\n"
      "QUIET,               default,    \"FALSE\"\n"
      "TIME,                default,    \"2\"\n"
      "PRETEND,             default,    \"FALSE\"\n"
      "LOGS,                default,    \"FALSE\"\n"
      "PROFILES,            default,    \"FALSE\"\n"
      "EXCLUDE,             default,    \"FALSE\"\n"
      "STUTTER STATIT,      default,    \"TRUE\"\n"
      "FULL_STUTTER STATIT, default,    \"FALSE\"\n"
      "SSH,                 default,    \"FALSE\"\n"
      "SKTRACE,             default,    \"FALSE\"\n"
      "CMD_TIMEOUT,         default,    \"70\"\n"
      "\n"
      "SOURCE_HOST_NAME,    WINHOST\n"
      "SOURCE_HOST_OS,      (null)\n"
      "COMMAND_LINE,       -f c1 \n"
      "\n"
      "SAMPLES,            12\n"
      "SAMPLE_INTERVAL,    10\n"
      "\n";
  EXPECT_EQ(summary_for({"-f", "c1"}), expected);
}

// Each command line must produce these whole lines, and never show the
// forbidden texts (passwords).
TEST(SettingsSummary, LinesFollowTheSettings) {
  struct Case {
    const char* name;
    Strings args;
    Strings lines;
    // Searched for anywhere in the summary, so a row leaves it empty when the text may rightly
    // appear: stat is a password there, but also the login name and part of stats1.
    Strings forbidden;
  };
  // The mask is eight asterisks whatever the password's length. With ab and xabx, masking the
  // shorter one first would leave x********x, which the expected line rejects. The last -l sets
  // FILER_LOGIN, yet the passwords of both are masked in COMMAND_LINE. The set or default column
  // goes by value: -t 2 repeats the default and still reads default. -i 3,5 splits into ITERATIONS
  // 3 and ITER_INTERVAL 5.
  const std::vector<Case> cases = {
      {"login with password", {"-l", "admin:pa55"},
       {"FILER_LOGIN,         set,        \"admin:********\"",
        "COMMAND_LINE,       -l admin:******** "},
       {"pa55"}},
      {"a password inside the login and the names stays where it is",
       {"-l", "stat:stat", "-f", "stats1"},
       {"FILER_LOGIN,         set,        \"stat:********\"",
        "FILER_TARGETS,       set,        \"stats1\"",
        "COMMAND_LINE,       -l stat:******** -f stats1 "},
       {}},
      {"ssh password", {"-S", "pw:secret", "-f", "c1"},
       {"SSH,                 set,        \"TRUE\"",
        "FILER_LOGIN,         default,    \"root\"",
        "COMMAND_LINE,       -S pw:******** -f c1 "},
       {"secret"}},
      {"ssh key file is not a secret", {"-S", "kf:id.ppk"},
       {"COMMAND_LINE,       -S kf:id.ppk "}, {}},
      {"two passwords, the shorter inside the longer", {"-l", "u:ab", "-S", "pw:xabx"},
       {"FILER_LOGIN,         set,        \"u:********\"",
        "COMMAND_LINE,       -l u:******** -S pw:******** "},
       {"u:ab", "xabx", "xab", "abx"}},
      {"two -l passwords", {"-l", "a:first", "-l", "b:second"},
       {"FILER_LOGIN,         set,        \"b:********\"",
        "COMMAND_LINE,       -l a:******** -l b:******** "},
       {"first", "second"}},
      {"a password given as another value is masked whole, inside one it is not",
       {"-l", "u:s3cr", "-a", "s3cr", "-o", "xs3cr", "-O", "s3cr"},
       {"APP_NAME,            set,        \"********\"",
        "APP_PARAM,           set,        \"xs3cr\"",
        "FORCED_OS,           set,        \"********\"",
        "COMMAND_LINE,       -l u:******** -a ******** -o xs3cr -O ******** "},
       {}},
      {"host not captured", {"-F", "-f", "c1"},
       {"FILER_ONLY,          set,        \"TRUE\""}, {}},
      {"command time-out", {"-C", "90"}, {"CMD_TIMEOUT,         set,        \"90\""}, {}},
      {"defaults compared by value", {"-t", "2", "-i", "1", "-C", "70", "-l", "root"},
       {"TIME,                default,    \"2\"", "ITERATIONS,          default,    \"1\"",
        "CMD_TIMEOUT,         default,    \"70\"", "FILER_LOGIN,         default,    \"root\""},
       {}},
      {"flags that default to on", {"-V", "-k"},
       {"DO_TANVEL,           set,        \"FALSE\"",
        "STUTTER STATIT,      set,        \"FALSE\""},
       {}},
      {"quiet still prints the summary", {"-q", "-f", "c1"},
       {"QUIET,               set,        \"TRUE\""}, {}},
      {"sampling arithmetic", {"-t", "7", "-i", "3,5", "-z", "-f", "c1"},
       {"TIME,                set,        \"7\"", "ITERATIONS,          set,        \"3\"",
        "ITER_INTERVAL,       set,        \"5\"", "PERF_ONLY,           set,        \"TRUE\"",
        "SAMPLES,            13", "SAMPLE_INTERVAL,    30"},
       {}},
      {"texts", {"-a", "app", "-o", "par", "-O", "7.3", "-T", "SK,7", "-P", "flat", "-E", "snap"},
       {"APP_NAME,            set,        \"app\"", "APP_PARAM,           set,        \"par\"",
        "FORCED_OS,           set,        \"7.3\"", "SKTRACE,             set,        \"TRUE\"",
        "PROFILES,            set,        \"TRUE\"", "EXCLUDE,             set,        \"TRUE\"",
        "FILER_TARGETS,       default,    \"\""},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scope for each row keeps options parsed for one row from staying set for the next.
    FakePlatformScope scope;
    const std::string summary = summary_for(c.args);
    for (const std::string& line : c.lines) {
      // The newlines on both sides force a whole-line match, so an expected 13 cannot pass on 130.
      EXPECT_NE(summary.find("\n" + line + "\n"), std::string::npos) << line << "\n" << summary;
    }
    for (const std::string& text : c.forbidden) {
      EXPECT_EQ(summary.find(text), std::string::npos) << text << "\n" << summary;
    }
  }
}

TEST(SettingsSummary, SourceHostFromTheEnvironment) {
  FakePlatformScope scope;
  // With the variable present its value replaces the (null) of the whole-block test.
  scope.fake().env["os"] = "Windows_NT";
  process_state().host_name = "H2";
  const std::string summary = summary_for({"-f", "c1"});
  // One search text holds both rows, so they must also follow each other directly.
  EXPECT_NE(summary.find("\nSOURCE_HOST_NAME,    H2\nSOURCE_HOST_OS,      Windows_NT\n"),
            std::string::npos)
      << summary;
}

}  // namespace
}  // namespace orvex
