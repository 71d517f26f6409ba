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

namespace orvex {
namespace {

// An argument vector with the program name in front, alive for one parse.
class Args {
 public:
  explicit Args(const std::vector<std::string>& args) : storage_{"orvex.exe"} {
    storage_.insert(storage_.end(), args.begin(), args.end());
    for (std::string& arg : storage_) pointers_.push_back(arg.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage_.size()); }
  char** argv() { return pointers_.data(); }

 private:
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
  MaybeEnd end = parse_command_line(a.argc(), a.argv());
  if (!end) end = check_option_conflicts();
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
  MaybeEnd end = parse_command_line(a.argc(), a.argv());
  if (!end) end = check_option_conflicts();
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
  print_usage();
  return testing::internal::GetCapturedStdout();
}

std::string joined(int count, const std::string& stem) {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i ? "," : "") + stem + std::to_string(i);
  return list;
}

std::vector<std::string> controller_names() {
  std::vector<std::string> names;
  for (const ControllerRecord& record : process_state().controllers.records) {
    names.push_back(record.name);
  }
  return names;
}

using Strings = std::vector<std::string>;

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
      {"values and words without a dash are passed over", {"stray", "-f", "c1", "--other"}, "",
       [](const RunSettings&) { EXPECT_EQ(controller_names(), (Strings{"c1"})); }},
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
      {"-C 30", {"-C", "30"}, "", [](const RunSettings& s) { EXPECT_EQ(s.cmd_timeout, 30000); }},
      {"-C too large saturates", {"-C", "99999999"}, "",
       [](const RunSettings& s) { EXPECT_EQ(s.cmd_timeout, INT_MAX); }},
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
      {"profile domains accumulate", {"-P", "flat", "-P", "a,,b"}, "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.profile_domains, (Strings{"flat", "a", "b"}));
         EXPECT_EQ(s.profile_list, "a,,b");
         EXPECT_EQ(s.profiles, 1);
       }},
      {"texts",
       {"-a", "app", "-o", "par", "-O", "7.3.1", "-m", "C:\\ms.exe", "-M", "NFS", "-B", "20m"},
       "",
       [](const RunSettings& s) {
         EXPECT_EQ(s.app_name, "app");
         EXPECT_EQ(s.app_param, "par");
         EXPECT_EQ(s.forced_os, "7.3.1");
         EXPECT_EQ(s.msinfo_path, "C:\\ms.exe");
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
      {"trace points with DISK", {"-T", "SK,7,DISK,3"},
       "Toggling disk mapping data collection\nUsing sktrace points:  SK 7 DISK 3\n",
       [](const RunSettings& s) {
         EXPECT_EQ(s.sktrace_points, " SK 7 DISK 3");
         EXPECT_EQ(s.disk_mapping, 1);
         EXPECT_EQ(s.sktrace, 1);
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
      {"-H 0", {"-H", "0"}, 1, false,
       "ERROR: Option -H needs a sampling interval of at least 1 second.\n"},
      {"-H not a number", {"-t", "3", "-H", "x"}, 1, false,
       "ERROR: Option -H needs a sampling interval of at least 1 second.\n"},
      {"controller named twice", {"-f", "c1,C1"}, 1, false,
       "ERROR: Controller C1 is named twice with -f.\n"},
      {"controller named again by a second -f", {"-f", "filer", "-f", "c2,FiLeR"}, 1, false,
       "ERROR: Controller FiLeR is named twice with -f.\n"},
      {"a password in a refused argument is masked", {"-l", "-f:secret"}, 1, false,
       "ERROR: Invalid command line syntax for option: -f:******\n" + syntax_tail},
      {"--parallel=0", {"-f", "c1", "--parallel=0"}, 1, false, parallel_refused("--parallel=0")},
      {"--parallel=65", {"-f", "c1", "--parallel=65"}, 1, false, parallel_refused("--parallel=65")},
      {"--parallel=x", {"-f", "c1", "--parallel=x"}, 1, false, parallel_refused("--parallel=x")},
      {"--parallel without a value", {"--parallel", "-f", "c1"}, 1, false,
       parallel_refused("--parallel")},
      {"--parallel=8x", {"-f", "c1", "--parallel=8x"}, 1, false, parallel_refused("--parallel=8x")},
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

// Values beyond the documented limits: one message on standard error, exit 1.
TEST(CommandLineRefused, ValuesOverTheirLimits) {
  const std::string long_name(256, 'n');
  const std::string long_password(128, 'p');
  struct Case {
    const char* name;
    Strings args;
    std::string err;
  };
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
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, c.err);
  }
}

TEST(CommandLineAccepted, ValuesAtTheirLimits) {
  FakePlatformScope scope;
  const std::string longest_name(255, 'n');
  const Printed printed =
      parse({"-f", joined(99, "c") + "," + longest_name, "-O", std::string(99, 'o'), "-P",
             joined(100, "d"), "-l", "u:" + std::string(127, 'p'), "-B", "1234567", "-E",
             std::string(255, 'e')});
  EXPECT_EQ(printed.err, "");
  EXPECT_EQ(process_state().controllers.count(), 100);
  EXPECT_EQ(process_state().controllers.records.back().name, longest_name);
  EXPECT_EQ(settings().profile_domains.size(), 100u);
  EXPECT_EQ(settings().mask_pattern.size(), 127u);
}

}  // namespace
}  // namespace orvex
