#include "app/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/usage.h"
#include "core/text.h"
#include "orvex/process_state.h"
#include "support/fake_scope.h"
#include "support/test_support.h"

namespace orvex {
namespace {

// An argument vector with the program name in front, alive for one parse.
class Args {
 public:
  // The strings are complete in storage_ before a pointer to one is taken. Adding another later
  // could move them and leave the pointers dangling.
  explicit Args(const std::vector<std::string>& args) : storage_{"orvex.exe"} {
    storage_.insert(storage_.end(), args.begin(), args.end());
    for (std::string& arg : storage_) pointers_.push_back(arg.data());
    // argv[argc] is a null pointer by the rules of C and C++, so the vector holds one element more
    // than argc() reports.
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  // Owns the characters that pointers_ points into. A copied Args would therefore still point into
  // the original and must not outlive it.
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

struct Printed {
  std::string out;
  std::string err;
};

// Parses a command line that is expected to be accepted.
Printed parse(const std::vector<std::string>& args) {
  Args a(args);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  MaybeEnd end = parse_command_line(test::run_sink(), a.argc(), a.argv());
  if (!end) end = check_option_conflicts(test::run_sink());
  EXPECT_FALSE(end.has_value());
  Printed printed;
  printed.out = testing::internal::GetCapturedStdout();
  printed.err = testing::internal::GetCapturedStderr();
  return printed;
}

// Parses and checks conflicts; expects the run to end with the given exit
// status and returns what was printed on the way.
Printed parse_to_exit(const std::vector<std::string>& args, int code) {
  Args a(args);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  MaybeEnd end = parse_command_line(test::run_sink(), a.argc(), a.argv());
  if (!end) end = check_option_conflicts(test::run_sink());
  Printed printed;
  printed.out = testing::internal::GetCapturedStdout();
  printed.err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(end.has_value());
  if (end) {
    EXPECT_EQ(end->status, code);
    EXPECT_FALSE(end->remove_temp);
  }
  return printed;
}

std::string usage_text() {
  FakePlatformScope scope;
  testing::internal::CaptureStdout();
  print_usage(test::run_sink());
  return testing::internal::GetCapturedStdout();
}

// joined(3, "c") gives "c0,c1,c2". The numbers keep the items distinct, which matters for -f
// because it refuses a controller named twice.
std::string joined(int count, const std::string& stem) {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i ? "," : "") + stem + std::to_string(i);
  return list;
}

// Keeps the order of the records, so a comparison covers the order of the controllers as well as
// their names.
std::vector<std::string> controller_names() {
  std::vector<std::string> names;
  for (const ControllerRecord& record : process_state().controllers.records) {
    names.push_back(record.name);
  }
  return names;
}

using Strings = std::vector<std::string>;

// One optional sign and the digits behind it are read, up to the first other character: "3,5"
// gives 3 and "+-5" gives 0. A leading blank is not skipped as atoi would do, so " 5" gives 0.
// Values that do not fit saturate at INT_MAX or INT_MIN instead of wrapping round.
TEST(CommandLineNumbers, ReadLikeTheDecimalPrefix) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"", 0},        {"abc", 0},      {"12", 12},         {"+7", 7},
      {"-3", -3},     {"12abc", 12},   {" 5", 0},          {"+-5", 0},
      {"007", 7},     {"3,5", 3},      {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
      {"2147483647", INT_MAX},         {"-2147483648", INT_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(read_number(c.text), c.expected) << "'" << c.text << "'";
}

// Commas separate and blanks do not, so a command such as snap list -v stays one item. Empty items
// vanish wherever they stand; a value of commas alone gives an empty list, which options such as
// -f then report as a missing argument.
TEST(CommandLineLists, SkipEmptyItems) {
  EXPECT_EQ(split_list("c1,,c2,"), (Strings{"c1", "c2"}));
  EXPECT_EQ(split_list(",a"), (Strings{"a"}));
  EXPECT_EQ(split_list("snap list -v"), (Strings{"snap list -v"}));
  EXPECT_TRUE(split_list(",,,").empty());
  EXPECT_TRUE(split_list("").empty());
}

// Accepted command lines: what they print on standard error (standard output
// stays empty) and what they leave in the settings.
TEST(CommandLineAccepted, SettingsAndMessages) {
  struct Case {
    const char* name;
    Strings args;
    std::string err;
    std::function<void(const RunSettings&)> check;
  };
  const std::vector<Case> cases = {
      {"controllers with empty items", {"-f", "c1,,c2,"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(controller_names(), (Strings{"c1", "c2"}));
         EXPECT_EQ(s.filer_targets, "c1,,c2,");
         EXPECT_EQ(s.filer_targets_given, 1);
       }},
      {"a second -f appends", {"-f", "c1", "-f", "c2,c3"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(controller_names(), (Strings{"c1", "c2", "c3"}));
         EXPECT_EQ(s.filer_targets, "c2,c3");
       }},
      {"host names and IP addresses",
       {"-f", "c1.example.com,FILER_1-a,10.0.0.5,2001:db8::5,::1,::ffff:192.0.2.1,c2.", "-f",
        "1:2:3:4:5:6:7:8"},
       "",
       [](const RunSettings&) {
         EXPECT_EQ(controller_names(), (Strings{"c1.example.com", "FILER_1-a", "10.0.0.5",
                                                "2001:db8::5", "::1", "::ffff:192.0.2.1", "c2.",
                                                "1:2:3:4:5:6:7:8"}));
       }},
      {"-i 3", {"-i", "3"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.iterations, 3);
         EXPECT_EQ(s.iter_interval, 0);
       }},
      {"-i 3,5 ignores further items", {"-i", ",3,5,9"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.iterations, 3);
         EXPECT_EQ(s.iter_interval, 5);
       }},
      {"no -t keeps the default sampling", {"-f", "c1"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.sample_interval, 10);
         EXPECT_EQ(s.samples, 12);
         EXPECT_EQ(s.sampling_seconds, 118);
       }},
      {"-t 1", {"-t", "1"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.sample_interval, 1);
         EXPECT_EQ(s.samples, 58);
         EXPECT_EQ(s.sampling_seconds, 50);
       }},
      {"-t 5", {"-t", "5"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.sample_interval, 10);
         EXPECT_EQ(s.samples, 29);
       }},
      {"-t 7", {"-t", "7"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.sample_interval, 30);
         EXPECT_EQ(s.samples, 13);
         EXPECT_EQ(s.sampling_seconds, 410);
       }},
      {"-t 15", {"-t", "15"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.sample_interval, 60);
         EXPECT_EQ(s.samples, 14);
         EXPECT_EQ(s.sampling_seconds, 890);
       }},
      {"-t 0", {"-t", "0"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.background_enabled, 0);
         EXPECT_EQ(s.sample_interval, 10);
         EXPECT_EQ(s.samples, -1);
         EXPECT_EQ(s.sampling_seconds, -10);
       }},
      {"a later -t does not restore the workers", {"-t", "0", "-t", "3"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.background_enabled, 0);
         EXPECT_EQ(s.time, 3);
       }},
      {"-H before -t", {"-H", "5", "-t", "3"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.sample_interval, 5);
         EXPECT_EQ(s.samples, 32);
       }},
      {"-H after -t", {"-t", "3", "-H", "5"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.sample_interval, 5);
         EXPECT_EQ(s.samples, 32);
         EXPECT_EQ(s.sample_interval_given, 1);
       }},
      {"-H without -t uses the default period", {"-H", "7"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.samples, 15); }},
      {"-H with -t 1 and -t 20", {"-t", "20", "-H", "7", "-t", "1"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.samples, 6); }},
      // At one second a sample, the samples are the period less its tier's
      // margin exactly, whichever way a margin is off.
      {"-H 1 with -t 1", {"-t", "1", "-H", "1"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.samples, 50 - 2); }},
      {"-H 1 with -t 3", {"-t", "3", "-H", "1"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.samples, 170 - 10); }},
      {"-H 1 with -t 7", {"-t", "7", "-H", "1"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.samples, 410 - 20); }},
      {"-H 1 with -t 15", {"-t", "15", "-H", "1"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.samples, 890 - 60); }},
      {"-C 30", {"-C", "30"}, "", [](const RunSettings& s) { EXPECT_EQ(s.cmd_timeout, 30000); }},
      {"numbers at the ends of their ranges",
       {"-C", "2147483", "-H", "86400", "-t", "525600", "-i", "100000,525600"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.cmd_timeout, 2147483000);
         EXPECT_EQ(s.sample_interval, 86400);
         EXPECT_EQ(s.time, 525600);
         EXPECT_EQ(s.iterations, 100000);
         EXPECT_EQ(s.iter_interval, 525600);
       }},
      {"numbers at the low ends, leading zeros read as decimal",
       {"-C", "1", "-H", "1", "-t", "007", "-i", "0,0"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.cmd_timeout, 1000);
         EXPECT_EQ(s.sample_interval, 1);
         EXPECT_EQ(s.time, 7);
         EXPECT_EQ(s.iterations, 0);
       }},
      {"trace buffer sizes", {"-B", "512k", "-B", "1g"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.sktrace_buffer_size, "1g"); }},
      {"-l login:password", {"-l", "admin:s3c:r"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.filer_login, "admin:s3c:r");
         EXPECT_EQ(s.mask_pattern, "s3c:r");
       }},
      {"-l without password", {"-l", "admin"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.filer_login, "admin");
         EXPECT_EQ(s.mask_pattern, "");
         EXPECT_TRUE(s.secrets.empty());
       }},
      {"-l with what the client takes whole", {"-l", "ad min!:p&ss|w a^b<c>d \\"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.filer_login, "ad min!:p&ss|w a^b<c>d \\");
         EXPECT_EQ(s.mask_pattern, "p&ss|w a^b<c>d \\");
       }},
      {"-S pw: takes quotes and percent signs: it travels in a file",
       {"-S", "pw:ab\"&echo X>f&\"cd%OS%1"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.ssh_credential, "ab\"&echo X>f&\"cd%OS%1");
         EXPECT_EQ(s.mask_pattern, "ab\"&echo X>f&\"cd%OS%1");
       }},
      {"-S kf: with blanks and & in the path", {"-S", "kf:C:\\Users\\John Smith & Co\\id.ppk"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.ssh_credential, "C:\\Users\\John Smith & Co\\id.ppk");
       }},
      {"-S kf:", {"-S", "kf:C:\\keys\\id.ppk"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.ssh, 1);
         EXPECT_EQ(s.ssh_password_mode, 0);
         EXPECT_EQ(s.ssh_credential, "C:\\keys\\id.ppk");
         EXPECT_EQ(s.mask_pattern, "");
         EXPECT_TRUE(s.secrets.empty());
       }},
      {"-S pw: with an empty password", {"-S", "pw:"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.ssh, 1);
         EXPECT_EQ(s.ssh_password_mode, 1);
         EXPECT_EQ(s.ssh_credential, "");
       }},
      {"-l then -S pw: keeps both passwords", {"-l", "u:pw1", "-S", "pw:pw2"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.mask_pattern, "pw2");
         EXPECT_EQ(s.ssh_credential, "pw2");
         EXPECT_EQ(s.secrets, (Strings{"pw1", "pw2"}));
       }},
      {"-S pw: then -l", {"-S", "pw:pw2", "-l", "u:pw1"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.mask_pattern, "pw1");
         EXPECT_EQ(s.secrets, (Strings{"pw2", "pw1"}));
       }},
      {"-z with -f", {"-z", "-f", "c1"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.perf_only, 1);
         EXPECT_EQ(s.no_core_stats, 1);
       }},
      {"-z with -p is no conflict", {"-z", "-p", "-f", "c1"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.seen_z, 1); }},
      {"exclusions accumulate", {"-E", "snap,vol", "-E", "snap list -v"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.exclusions, (Strings{"snap", "vol", "snap list -v"}));
         EXPECT_EQ(s.exclude, 1);
       }},
      {"profile domains accumulate", {"-P", "flat", "-P", "wafl_ex.2-x", "-P", "a,,b"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.profile_domains, (Strings{"flat", "wafl_ex.2-x", "a", "b"}));
         EXPECT_EQ(s.profile_list, "a,,b");
         EXPECT_EQ(s.profiles, 1);
       }},
      {"texts",
       {"-a", "app", "-o", "par", "-O", "7.3.1", "-m", "%ProgramFiles%\\My & Co\\ms.exe", "-M",
        "NFS", "-B", "20m"},
       "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.app_name, "app");
         EXPECT_EQ(s.app_param, "par");
         EXPECT_EQ(s.forced_os, "7.3.1");
         EXPECT_EQ(s.msinfo_path, "%ProgramFiles%\\My & Co\\ms.exe");
         EXPECT_EQ(s.restricted_mode_word, "NFS");
         EXPECT_EQ(s.restricted_mode, 1);
         EXPECT_EQ(s.sktrace_buffer_size, "20m");
       }},
      {"flags", {"-F", "-I", "-k", "-L", "-V", "-x"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.host_capture, 0);
         EXPECT_EQ(s.force_iterations, 1);
         EXPECT_EQ(s.stutter_statit, 0);
         EXPECT_EQ(s.logs, 1);
         EXPECT_EQ(s.do_tanvel, 0);
         EXPECT_EQ(s.pretend, 1);
         EXPECT_EQ(s.full_stutter_statit, 0);
       }},
      {"-K", {"-K"}, "", [](const RunSettings& s) { EXPECT_EQ(s.full_stutter_statit, 1); }},
      {"-c alone", {"-c"}, "", [](const RunSettings& s) { EXPECT_EQ(s.config_only, 1); }},
      {"--kill_all before -q", {"--kill_all", "-q"},
       "Killing all rsh/plink.exe processes before exiting...\n",
       [](const RunSettings& s) { EXPECT_EQ(s.kill_all, 1); }},
      {"--kill_all after -q is silent", {"-q", "--kill_all"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.kill_all, 1); }},
      {"the other hidden words", {"--kill_tree", "--skip_vifs", "-f", "c1"},
       "Killing root process tree before exiting...\n"
       "Toggling hidden option to skip vif enumeration...\n",
       [](const RunSettings& s) {
         EXPECT_EQ(s.kill_tree, 1);
         EXPECT_EQ(s.skip_vifs, 1);
         EXPECT_EQ(s.kill_all, 0);
       }},
      {"--parallel", {"-f", "c1,c2", "--parallel=8"}, "Collecting up to 8 controllers at once...\n",
       [](const RunSettings& s) { EXPECT_EQ(s.parallel, 8); }},
      {"--parallel at both ends of its range, the last one standing",
       {"--parallel=1", "-f", "c1", "--parallel=64"},
       "Collecting up to 1 controllers at once...\nCollecting up to 64 controllers at once...\n",
       [](const RunSettings& s) { EXPECT_EQ(s.parallel, 64); }},
      {"--parallel after -q is silent", {"-q", "-f", "c1", "--parallel=2"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.parallel, 2); }},
      {"without --parallel one at a time", {"-f", "c1,c2"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.parallel, 1); }},
      {"--ssh_share with -S given after it", {"--ssh_share", "-f", "c1", "-S", "pw:x"},
       "Sharing one SSH connection per controller for its commands...\n",
       [](const RunSettings& s) {
         EXPECT_EQ(s.ssh_share, 1);
         EXPECT_EQ(s.ssh, 1);
       }},
      {"--ssh_share after -q is silent", {"-q", "-S", "kf:k.ppk", "--ssh_share"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.ssh_share, 1); }},
      {"without --ssh_share nothing is shared", {"-S", "kf:k.ppk"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.ssh_share, 0); }},
      {"trace points with DISK", {"-T", "SK,7,DISK,3"},
       "Toggling disk mapping data collection\nUsing sktrace points:  SK 7 DISK 3\n",
       [](const RunSettings& s) {
         EXPECT_EQ(s.sktrace_points, " SK 7 DISK 3");
         EXPECT_EQ(s.disk_mapping, 1);
         EXPECT_EQ(s.sktrace, 1);
       }},
      {"trace points with blanks in an item", {"-T", "SK 7 ZARN 4,DISK"},
       "Toggling disk mapping data collection\nUsing sktrace points:  SK 7 ZARN 4 DISK\n",
       [](const RunSettings& s) {
         EXPECT_EQ(s.sktrace_points, " SK 7 ZARN 4 DISK");
         EXPECT_EQ(s.disk_mapping, 1);
       }},
      {"trace points given", {"-T", "SK,7,ZARN,4"}, "Using sktrace points:  SK 7 ZARN 4\n",
       [](const RunSettings& s) {
         EXPECT_EQ(s.sktrace_points, " SK 7 ZARN 4");
         EXPECT_EQ(s.disk_mapping, 0);
       }},
      {"-T default", {"-T", "default"}, "Using default sktrace points: SK 7 ZARN 4\n",
       [](const RunSettings& s) { EXPECT_EQ(s.sktrace_points, "SK 7 ZARN 4"); }},
      {"-T with only commas", {"-T", ",,"}, "Using default sktrace points: SK 7 ZARN 4\n",
       [](const RunSettings& s) { EXPECT_EQ(s.sktrace_points, "SK 7 ZARN 4"); }},
      {"-T after -q is silent", {"-q", "-T", "DISK,2"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.disk_mapping, 1); }},
      {"debug lines", {"-d", "-t", "3"},
       "DEBUG: Per-second sampling frequency: 10\n"
       "DEBUG: Total number of samples: 17\n"
       "DEBUG: Length of sampling time per itreration (seconds): 170\n"
       "DEBUG: Total length of iteration (seconds): 190\n",
       [](const RunSettings& s) { EXPECT_EQ(s.debug, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatformScope scope;
    const Printed printed = parse(c.args);
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, c.err);
    c.check(settings());
  }
}

// Command lines that end the process: exit code, whether the usage text is
// on standard output (else nothing is), and standard error exactly.
TEST(CommandLineRefused, RefusedAndFinishedCommandLines) {
  const std::string syntax_tail =
      "Please separate command-line options and values with a space; e.g., -f filer1\n";
  auto missing = [](const std::string& option) {
    return "ERROR: Command line option '" + option + "' requires an additional argument.\n" +
           "Please review help menu for correct syntax for " + option + " option.\n";
  };
  auto conflict = [](const std::string& text) {
    return "ERROR: " + text + "\nPlease review the help menu\n";
  };
  auto parallel_refused = [](const std::string& argument) {
    return "ERROR: Invalid value for --parallel: '" + argument + "'\n" +
           "Please give the number of controllers to collect at once, from 1 to 64; "
           "e.g., --parallel=8\n";
  };
  auto word = [](const std::string& what, char letter, const std::string& value) {
    return "ERROR: The " + what + " '" + value + "' given with -" + letter +
           " may hold only letters, digits, '-', '.' and '_'.\n";
  };
  auto points = [](const std::string& value) {
    return "ERROR: The trace points '" + value +
           "' given with -T may hold only letters, digits, blanks, '-', '.' and '_'.\n";
  };
  struct Case {
    const char* name;
    Strings args;
    int code;
    bool usage;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"no arguments", {}, 1, true, ""},
      {"only -z", {"-z"}, 1, true, ""},
      {"only hidden words and -z", {"--kill_all", "-z"}, 1, true,
       "Killing all rsh/plink.exe processes before exiting...\n"},
      {"help inside a value", {"-f", "helpdesk1"}, 0, true, ""},
      {"help after an error-free prefix", {"-t", "5", "help"}, 0, true, ""},
      {"combined flags", {"-dq"}, 1, false,
       "ERROR: Invalid command line syntax for option: -dq\n" + syntax_tail},
      {"lone dash", {"-f", "c1", "-"}, 1, false,
       "ERROR: Invalid command line syntax for option: -\n" + syntax_tail},
      {"value beginning with a dash", {"-a", "-xyz"}, 1, false,
       "ERROR: Invalid command line syntax for option: -xyz\n" + syntax_tail},
      {"-t last", {"-f", "c1", "-t"}, 1, false, missing("-t")},
      {"-f followed by -t", {"-f", "-t", "5"}, 1, false, missing("-f")},
      {"-f of commas only", {"-f", ",,"}, 1, false, missing("-f")},
      {"-E of commas only", {"-E", ","}, 1, false, missing("-E")},
      {"-P of commas only", {"-P", ",,,"}, 1, false, missing("-P")},
      {"-i of commas only", {"-i", ","}, 1, false, missing("-i")},
      {"illegal letter", {"-f", "c1", "-y"}, 1, false,
       "orvex.exe: illegal option -- y\n"
       "Orvex: Please review the help menu using: 'orvex.exe help'\n"},
      {"-v prints the version", {"-v", "-q", "-dq"}, 0, false, "Orvex v7.33_p1 (3-2009)\n"},
      {"-q then -v is silent", {"-q", "-v"}, 0, false, ""},
      {"-v form is not examined", {"-vx"}, 0, false, "Orvex v7.33_p1 (3-2009)\n"},
      {"-S without pw: or kf:", {"-S", "PW:secret"}, 1, true,
       "ERROR: Please specify either password with '-S pw:password' or keyfile with "
       "'-S kf:keyfile'\n"},
      {"help as an option's value", {"-t", "help"}, 0, true, ""},
      {"help after a stray word", {"filer1", "-t", "1", "help"}, 0, true, ""},
      {"controller named twice", {"-f", "c1,C1"}, 1, false,
       "ERROR: Controller C1 is named twice with -f.\n"},
      {"controller named again by a second -f", {"-f", "filer", "-f", "c2,FiLeR"}, 1, false,
       "ERROR: Controller FiLeR is named twice with -f.\n"},
      {"a password in a refused argument is masked", {"-l", "-f:secret"}, 1, false,
       "ERROR: Invalid command line syntax for option: -f:********\n" + syntax_tail},
      {"--parallel=0", {"-f", "c1", "--parallel=0"}, 1, false, parallel_refused("--parallel=0")},
      {"--parallel=65", {"-f", "c1", "--parallel=65"}, 1, false, parallel_refused("--parallel=65")},
      {"--parallel=x", {"-f", "c1", "--parallel=x"}, 1, false, parallel_refused("--parallel=x")},
      {"--parallel without a value", {"--parallel", "-f", "c1"}, 1, false,
       parallel_refused("--parallel")},
      {"--parallel=8x", {"-f", "c1", "--parallel=8x"}, 1, false, parallel_refused("--parallel=8x")},
      {"--ssh_share over rsh", {"-f", "c1", "--ssh_share"}, 1, false,
       "Sharing one SSH connection per controller for its commands...\n"
       "ERROR: --ssh_share shares plink's SSH connections and needs -S\n"},
      {"-P with interpreter syntax", {"-k", "-P", "flat&mkdir X&rem"}, 1, false,
       word("profile domain", 'P', "flat&mkdir X&rem")},
      {"-P with controller syntax in a later item", {"-P", "flat,a;rm x"}, 1, false,
       word("profile domain", 'P', "a;rm x")},
      {"-P with a quote", {"-P", "a\"b"}, 1, false, word("profile domain", 'P', "a\"b")},
      {"-P with a blank", {"-P", "flat,a b"}, 1, false, word("profile domain", 'P', "a b")},
      {"-T leaving the quotes", {"-T", "SK\" & mkdir X & \"x,7"}, 1, false,
       points("SK\" & mkdir X & \"x")},
      {"-T with a second controller command", {"-T", "SK 7;rm x"}, 1, false, points("SK 7;rm x")},
      {"-T with a non-ASCII letter", {"-T", "S\xc3\x84,7"}, 1, false, points("S\xc3\x84")},
      {"-m leaving its quotes", {"-m", "C:\\ms.exe\" & mkdir X & \""}, 1, false,
       "ERROR: The path given with -m may not hold a double quote, a control character or a "
       "line end.\n"},
      {"-k with -K", {"-k", "-K", "-f", "c1"}, 1, true,
       conflict("The -k and -K options are mutually exclusive.")},
      {"-z with -c", {"-f", "c1", "-c", "-z"}, 1, true,
       conflict("The -z and -c options are mutually exclusive.")},
      {"-z with -c and -p names -z", {"-p", "-c", "-z"}, 1, true,
       conflict("The -z and -c options are mutually exclusive.")},
      {"-c with -p", {"-c", "-p"}, 1, true,
       conflict("The -c and -p options are mutually exclusive.")},
  };
  const std::string usage = usage_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatformScope scope;
    const Printed printed = parse_to_exit(c.args, c.code);
    EXPECT_EQ(printed.out, c.usage ? usage : "");
    EXPECT_EQ(printed.err, c.err);
  }
}

// Numbers that are not a whole number in range, and arguments that mean
// nothing: the message, the usage text, exit 1.
TEST(CommandLineRefused, NumbersOutOfRuleAndArgumentsThatMeanNothing) {
  auto number = [](const std::string& option, const std::string& what, const std::string& value) {
    return "ERROR: Command line option '" + option + "' takes a whole number of " + what + ": " +
           value + "\n";
  };
  const std::string minutes = "minutes from 0 to 525600";
  const std::string timeout = "seconds from 1 to 2147483";
  const std::string interval = "seconds from 1 to 86400";
  const std::string iterations = "iterations from 0 to 100000";
  auto size = [](const std::string& value) {
    return "ERROR: Command line option '-B' takes a whole number with the unit k, m or g: " +
           value + "\n";
  };
  struct Case {
    const char* name;
    Strings args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"-t with a unit", {"-f", "c1", "-t", "30s"}, number("-t", minutes, "30s")},
      {"-t fraction", {"-t", "0.5"}, number("-t", minutes, "0.5")},
      {"-t word", {"-t", "abc"}, number("-t", minutes, "abc")},
      {"-t negative is its value, not a missing one", {"-t", "-5"}, number("-t", minutes, "-5")},
      {"-t with a plus sign", {"-t", "+5"}, number("-t", minutes, "+5")},
      {"-t with a blank", {"-t", " 5"}, number("-t", minutes, " 5")},
      {"-t empty", {"-t", ""}, number("-t", minutes, "")},
      {"-t past its range", {"-t", "525601"}, number("-t", minutes, "525601")},
      {"-t past int", {"-t", "99999999999"}, number("-t", minutes, "99999999999")},
      {"-C 0", {"-C", "0"}, number("-C", timeout, "0")},
      {"-C past its range", {"-C", "2147484"}, number("-C", timeout, "2147484")},
      {"-C with a unit", {"-C", "5s"}, number("-C", timeout, "5s")},
      {"-H 0", {"-H", "0"}, number("-H", interval, "0")},
      {"-H word after -t", {"-t", "3", "-H", "x"}, number("-H", interval, "x")},
      {"-H past its range", {"-H", "86401"}, number("-H", interval, "86401")},
      {"-i word", {"-i", "x"}, number("-i", iterations, "x")},
      {"-i past its range", {"-i", "100001"}, number("-i", iterations, "100001")},
      {"-i interval word", {"-i", "3,5m"}, number("-i", minutes, "5m")},
      {"-i negative interval", {"-i", "3,-1"}, number("-i", minutes, "-1")},
      {"-B without unit", {"-B", "40"}, size("40")},
      {"-B with two letters", {"-B", "40mb"}, size("40mb")},
      {"-B unit alone", {"-B", "m"}, size("m")},
      {"-B with a quote", {"-B", "4\"&x"}, size("4\"&x")},
      {"-B upper-case unit", {"-B", "40M"}, size("40M")},
      {"a misspelt hidden word", {"-f", "c1", "--paralel=4"},
       "ERROR: Command line word '--paralel=4' is not an option.\n"},
      {"a word of two dashes and its value", {"--file", "filer1"},
       "ERROR: Command line word '--file' is not an option.\n"},
      {"bare dashes", {"-f", "c1", "--"}, "ERROR: Command line word '--' is not an option.\n"},
      {"a controller without -f", {"filer1", "-t", "1", "-x"},
       "ERROR: Command line argument 'filer1' belongs to no option.\n"},
      {"a second word after a value", {"-f", "c1", "c2"},
       "ERROR: Command line argument 'c2' belongs to no option.\n"},
      {"the first of several is named", {"-f", "c1", "--x", "stray"},
       "ERROR: Command line word '--x' is not an option.\n"},
      {"a stray password is masked", {"-l", "u:sekrit", "sekrit"},
       "ERROR: Command line argument '********' belongs to no option.\n"},
      {"a password typed as another value is masked", {"-l", "u:sekrit", "-t", "sekrit"},
       number("-t", minutes, "********")},
      {"a control character is shown, not written", {"-t", "1\n2"},
       number("-t", minutes, "1\\x0A2")},
  };
  const std::string usage = usage_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatformScope scope;
    const Printed printed = parse_to_exit(c.args, 1);
    EXPECT_EQ(printed.out, usage);
    EXPECT_EQ(printed.err, c.err);
  }
}

// Logins, passwords, key paths and controller names that could change the
// command lines they stand in: refused before anything is made, the option
// named, a password never shown; exit 1 without the usage text.
TEST(CommandLineRefused, WhatCannotBeQuotedOrNamedSafely) {
  auto unquotable = [](const std::string& what) {
    return "ERROR: The " + what +
           " may not hold a double quote, a percent sign, a control character or a line end.\n";
  };
  const std::string login = unquotable("login given with -l");
  const std::string password = unquotable("password given with -l");
  const std::string key = unquotable("key file given with -S kf:");
  const std::string ssh_password =
      "ERROR: The password given with -S pw: may not hold a control character or a line end.\n";
  auto name = [](const std::string& shown) {
    return "ERROR: Controller name '" + shown +
           "' given with -f is not a host name or an IP address.\n"
           "Please give names of letters, digits, '-', '.' and '_', or IP addresses.\n";
  };
  auto twice = [](const std::string& shown) {
    return "ERROR: Controller " + shown + " is named twice with -f.\n";
  };
  struct Case {
    const char* name;
    Strings args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"-l password with a quote", {"-l", "root:ab\"&echo INJECTED>pwned.txt&\"cd"}, password},
      {"-l password with a percent sign", {"-l", "root:Pw%OS%1"}, password},
      {"-l password with a line end", {"-l", "root:ab\ncd"}, password},
      {"-l password with a carriage return", {"-l", "root:ab\rcd"}, password},
      {"-l password with a tab", {"-l", "root:ab\tcd"}, password},
      {"-l password with DEL", {"-l", "root:ab\x7f"}, password},
      {"-l login with a quote", {"-l", "ro\"ot"}, login},
      {"-l login with a percent sign before a good password", {"-l", "%USERNAME%:pw"}, login},
      {"-l login with a line end", {"-l", "root\n:pw"}, login},
      {"-S pw: with a line end", {"-S", "pw:ab\ncd"}, ssh_password},
      {"-S pw: with a control character", {"-S", "pw:ab\x01"}, ssh_password},
      {"-S kf: with a quote", {"-S", "kf:C:\\k\"&x&\".ppk"}, key},
      {"-S kf: with a variable", {"-S", "kf:%USERPROFILE%\\id.ppk"}, key},
      {"-S kf: with a line end", {"-S", "kf:id\n.ppk"}, key},
      {"a command in a name", {"-f", "c1&echo NAMED>inj.txt"}, name("c1&echo NAMED>inj.txt")},
      {"a blank in a name", {"-f", "c1,c 2"}, name("c 2")},
      {"a quote in a name", {"-f", "c1\""}, name("c1\"")},
      {"a percent sign in a name", {"-f", "c%OS%"}, name("c%OS%")},
      {"a name like an option", {"-f", "c1,-l"}, name("-l")},
      {"a name beginning with a dot", {"-f", ".c1"}, name(".c1")},
      {"a name of dots", {"-f", "..."}, name("...")},
      {"a name beginning with _", {"-f", "_c1"}, name("_c1")},
      {"a path in a name", {"-f", "c1\\..\\x"}, name("c1\\..\\x")},
      {"a line end in a name", {"-f", "c1\n"}, name("c1\\x0A")},
      {"a colon that is no IPv6 address", {"-f", "c1:22"}, name("c1:22")},
      {"nine groups", {"-f", "1:2:3:4:5:6:7:8:9"}, name("1:2:3:4:5:6:7:8:9")},
      {"seven groups without a gap", {"-f", "1:2:3:4:5:6:7"}, name("1:2:3:4:5:6:7")},
      {"two gaps", {"-f", "1::2::3"}, name("1::2::3")},
      {"a group of five digits", {"-f", "2001:db8::12345"}, name("2001:db8::12345")},
      {"a zone", {"-f", "fe80::1%eth0"}, name("fe80::1%eth0")},
      {"brackets", {"-f", "[::1]"}, name("[::1]")},
      {"a bad IPv4 tail", {"-f", "::ffff:192.0.2.256"}, name("::ffff:192.0.2.256")},
      {"a trailing dot gives the same folder", {"-f", "c1,c1."}, twice("c1.")},
      {"case and a trailing dot", {"-f", "Filer.Lab", "-f", "filer.lab.."}, twice("filer.lab..")},
      {"an IPv6 address and its folder spelling", {"-f", "2001:db8::5,2001_DB8__5"},
       twice("2001_DB8__5")},
      {"a device name twice", {"-f", "nul,NUL."}, twice("NUL.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatformScope scope;
    const Printed printed = parse_to_exit(c.args, 1);
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, c.err);
  }
}

// Values beyond the documented limits: one message on standard error, exit 1.
TEST(CommandLineRefused, ValuesOverTheirLimits) {
  // One character more than the 255 that a controller name or an -E item may have.
  const std::string long_name(256, 'n');
  // One character more than the 127 allowed for a password, not counting the u: or pw: in front of
  // it.
  const std::string long_password(128, 'p');
  struct Case {
    const char* name;
    Strings args;
    std::string err;
  };
  // Counts add up over repeated options: 60 names and 41 names make 101. joined(250, "ab") is 1389
  // characters long although its items are short, so the limit on the whole value is what refuses
  // it. joined(30, "SK") comes to 140 characters once each item has its leading blank, against a
  // limit of 127.
  const std::vector<Case> cases = {
      {"101 controllers", {"-f", joined(101, "c")},
       "ERROR: Option -f names more than 100 controllers.\n"},
      {"101 controllers over two -f", {"-f", joined(60, "a"), "-f", joined(41, "b")},
       "ERROR: Option -f names more than 100 controllers.\n"},
      {"controller name of 256", {"-f", "c1," + long_name},
       "ERROR: A controller name given with -f is longer than 255 characters.\n"},
      {"-E item of 256", {"-E", long_name},
       "ERROR: A command given with -E is longer than 255 characters.\n"},
      {"-E value of 1024", {"-E", joined(250, "ab")},
       "ERROR: The value of option -E is longer than 1023 characters.\n"},
      {"101 profile domains", {"-P", joined(101, "d")},
       "ERROR: Option -P names more than 100 profile domains.\n"},
      {"-O of 100", {"-O", std::string(100, 'o')},
       "ERROR: The value of option -O is longer than 99 characters.\n"},
      {"-B of 8", {"-B", "12345678"},
       "ERROR: The value of option -B is longer than 7 characters.\n"},
      {"-a of 1024", {"-a", std::string(1024, 'a')},
       "ERROR: The value of option -a is longer than 1023 characters.\n"},
      {"-l password of 128", {"-l", "u:" + long_password},
       "ERROR: The password given with -l is longer than 127 characters.\n"},
      {"-S password of 128", {"-S", "pw:" + long_password},
       "ERROR: The password or key file given with -S is longer than 127 characters.\n"},
      {"-T points over 127", {"-T", joined(30, "SK")},
       "ERROR: The trace points given with -T are longer than 127 characters.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatformScope scope;
    const Printed printed = parse_to_exit(c.args, 1);
    // Unlike the conflicts, a value over its limit does not bring up the usage text.
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, c.err);
  }
}

TEST(CommandLineAccepted, ValuesAtTheirLimits) {
  FakePlatformScope scope;
  const std::string longest_name(255, 'n');
  const Printed printed =
      parse({"-f", joined(99, "c") + "," + longest_name, "-O", std::string(99, 'o'), "-P",
             joined(100, "d"), "-l", "u:" + std::string(127, 'p'), "-B", "123456m", "-E",
             std::string(255, 'e')});
  EXPECT_EQ(printed.err, "");
  EXPECT_EQ(process_state().controllers.count(), 100);
  EXPECT_EQ(process_state().controllers.records.back().name, longest_name);
  EXPECT_EQ(settings().profile_domains.size(), 100u);
  EXPECT_EQ(settings().mask_pattern.size(), 127u);
}

}  // namespace
}  // namespace orvex
