/*
 * Turns the arguments into the shared run settings and the controller list of the process state.
 * parse_command_line looks each option letter up in kOptions, and apply_option checks the value,
 * stores it and calls the row's apply function, so effects follow the order of the arguments. A
 * refused argument reports an error and ends the process, which is why the code after a check has
 * no failure path. The sample count is settled after the last argument, because -t and -H may come
 * in either order. check_option_conflicts reads flags set during parsing and so has to run after
 * it.
 */
#include "run/command_line.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdlib>

#include "exec/masking.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"
#include "platform/platform.h"
#include "run/output.h"
#include "run/usage.h"

namespace orvex {
namespace {

constexpr const char* kDefaultSktracePoints = "SK 7 ZARN 4";

// Does not return, so callers go straight on with the checked value; whatever earlier arguments
// have already set is given up with the process.
[[noreturn]] void refuse(const std::string& message) {
  report_error(message);
  end_process(1);
}

[[noreturn]] void refuse_with_usage(const std::string& message) {
  report_error(message);
  print_usage();
  end_process(1);
}

[[noreturn]] void refuse_missing_value(const std::string& option) {
  const std::string shown = masked(option);
  refuse(format("ERROR: Command line option '%s' requires an additional argument.\n",
                shown.c_str()) +
         format("Please review help menu for correct syntax for %s option.\n", shown.c_str()));
}

[[noreturn]] void refuse_syntax(const std::string& argument) {
  refuse(format("ERROR: Invalid command line syntax for option: %s\n", masked(argument).c_str()) +
         "Please separate command-line options and values with a space; e.g., -f filer1\n");
}

[[noreturn]] void refuse_illegal(char letter) {
  refuse(format("orvex.exe: illegal option -- %c\n", letter) +
         "Orvex: Please review the help menu using: 'orvex.exe help'\n");
}

// Limits are std::size_t, while the messages print them with %d, which needs an int.
int limit_of(std::size_t limit) { return static_cast<int>(limit); }

// Callers compute in long long and narrow here, so 3000000000 becomes INT_MAX instead of wrapping
// to a negative number.
int saturate(long long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Sampling tiers by the -t minutes; the first row whose range holds the
// minutes applies.
//   lowest, highest   the range of minutes
//   interval          seconds between two samples
//   per_minute, plus  samples in one period: per_minute * minutes + plus
//   margin            seconds taken off the period when -H sets the interval
struct SamplingTier {
  int lowest;
  int highest;
  int interval;
  int per_minute;
  int plus;
  int margin;
};

// Row order matters: 1 minute also lies in the second range, so its own row has to come first.
// Examples: 1 minute gives 0 * 1 + 58 = 58 samples 1 second apart, 5 minutes give 6 * 5 - 1 = 29
// samples 10 seconds apart, and 10 minutes give 2 * 10 - 1 = 19 samples 30 seconds apart. Zero and
// negative minutes fall into the second row.
const SamplingTier kSamplingTiers[] = {
    {1, 1, 1, 0, 58, -2},
    {INT_MIN, 5, 10, 6, -1, -10},
    {6, 10, 30, 2, -1, -20},
    {11, INT_MAX, 60, 1, -1, -60},
};

const SamplingTier& tier_for(int minutes) {
  for (const SamplingTier& tier : kSamplingTiers) {
    if (minutes >= tier.lowest && minutes <= tier.highest) return tier;
  }
  return kSamplingTiers[1];  // unreachable: the ranges cover every int
}

// Compares without regard to case. The casts are needed because std::tolower is undefined for a
// negative char other than EOF.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The password of -l or -S pw: becomes the mask pattern; every password
// given stays masked even when a later one replaces the pattern.
void remember_password(const std::string& password) {
  RunSettings& s = settings();
  s.mask_pattern = password;
  // An empty password replaces the pattern but adds no entry to the list of secrets.
  if (!password.empty()) s.secrets.push_back(password);
}

using Items = std::vector<std::string>;

void add_controllers(const std::string&, const Items& names) {
  std::vector<ControllerRecord>& records = process_state().controllers.records;
  for (const std::string& name : names) {
    if (name.size() > limits::kControllerName) {
      refuse(format("ERROR: A controller name given with -f is longer than %d characters.\n",
                    limit_of(limits::kControllerName)));
    }
    // The records outlive this call, so the search covers earlier -f options as well as earlier
    // names of this list: "-f a,A" is refused just like "-f a -f A".
    for (const ControllerRecord& known : records) {
      if (same_name(known.name, name)) {
        refuse(format("ERROR: Controller %s is named twice with -f.\n", masked(name).c_str()));
      }
    }
    // Tested before the append, so the list can reach kControllers but not pass it.
    if (records.size() >= limits::kControllers) {
      refuse(format("ERROR: Option -f names more than %d controllers.\n",
                    limit_of(limits::kControllers)));
    }
    ControllerRecord record;
    record.name = name;
    records.push_back(record);
  }
  settings().filer_targets_given = 1;
}

// Repeated -E options add up, and the limit on their number counts them together.
void add_exclusions(const std::string&, const Items& commands) {
  RunSettings& s = settings();
  for (const std::string& command : commands) {
    if (command.size() > limits::kExclusionItem) {
      refuse(format("ERROR: A command given with -E is longer than %d characters.\n",
                    limit_of(limits::kExclusionItem)));
    }
    if (s.exclusions.size() >= limits::kExclusions) {
      refuse(format("ERROR: Option -E names more than %d commands.\n",
                    limit_of(limits::kExclusions)));
    }
    s.exclusions.push_back(command);
  }
  s.exclude = 1;
}

// Like -E, a second -P extends the list of domains and shares its limit.
void add_profile_domains(const std::string&, const Items& domains) {
  RunSettings& s = settings();
  for (const std::string& domain : domains) {
    if (s.profile_domains.size() >= limits::kProfileDomains) {
      refuse(format("ERROR: Option -P names more than %d profile domains.\n",
                    limit_of(limits::kProfileDomains)));
    }
    s.profile_domains.push_back(domain);
  }
  s.profiles = 1;
}

void set_iterations(const std::string&, const Items& items) {
  RunSettings& s = settings();
  // items[0] exists because the row for -i is marked as a list, and apply_option refuses an empty
  // one. "-i 3,60" sets both numbers, "-i 3" leaves the interval alone, and items after the second
  // are ignored.
  s.iterations = read_number(items[0]);
  if (items.size() > 1) s.iter_interval = read_number(items[1]);
}

void take_login_password(const std::string& login, const Items&) {
  // The first colon splits the login, so a password may itself contain colons: "user:a:b" gives
  // "a:b". Without a colon there is no password, and the mask pattern stays as it was.
  const std::size_t colon = login.find(':');
  if (colon == std::string::npos) return;
  const std::string password = login.substr(colon + 1);
  if (password.size() > limits::kMaskPattern) {
    refuse(format("ERROR: The password given with -l is longer than %d characters.\n",
                  limit_of(limits::kMaskPattern)));
  }
  remember_password(password);
}

void take_ssh(const std::string& value, const Items&) {
  RunSettings& s = settings();
  s.ssh = 1;
  // substr accepts a value shorter than three characters and returns what there is, which then
  // matches neither prefix. Past the check the value has at least three characters, as the later
  // substr(3) requires.
  const std::string kind = value.substr(0, 3);
  if (kind != "pw:" && kind != "kf:") {
    refuse_with_usage(
        "ERROR: Please specify either password with '-S pw:password' or keyfile with "
        "'-S kf:keyfile'\n");
  }
  const std::string credential = value.substr(3);
  if (credential.size() > limits::kSshCredential) {
    refuse(format("ERROR: The password or key file given with -S is longer than %d characters.\n",
                  limit_of(limits::kSshCredential)));
  }
  s.ssh_credential = credential;
  s.ssh_password_mode = kind == "pw:" ? 1 : 0;
  // Only a password is registered for masking; a key file's path is not.
  if (s.ssh_password_mode) remember_password(credential);
}

void set_time(const std::string& value, const Items&) {
  RunSettings& s = settings();
  const int minutes = read_number(value);
  s.time = minutes;
  if (minutes == 0) s.background_enabled = 0;
  // When -H came earlier its interval is kept, and finish_sampling_arithmetic works out the
  // samples. Otherwise the tier supplies both, and a later -H replaces them.
  if (!s.sample_interval_given) {
    const SamplingTier& tier = tier_for(minutes);
    s.sample_interval = tier.interval;
    s.samples = saturate(static_cast<long long>(tier.per_minute) * minutes + tier.plus);
  }
  // Set even when -H was given, since the final sample count is derived from it. Ten minutes give
  // 60 * 10 - 10 = 590 seconds.
  s.sampling_seconds = saturate(60LL * minutes - 10);
}

void set_sample_interval(const std::string& value, const Items&) {
  const int seconds = read_number(value);
  // The interval becomes a divisor in finish_sampling_arithmetic, so zero must not get through.
  if (seconds < 1) refuse("ERROR: Option -H needs a sampling interval of at least 1 second.\n");
  settings().sample_interval = seconds;
  settings().sample_interval_given = 1;
}

void set_cmd_timeout(const std::string& value, const Items&) {
  // Seconds become milliseconds; the product is formed in long long, so 3000000 seconds saturate
  // at INT_MAX rather than overflow.
  settings().cmd_timeout = saturate(static_cast<long long>(read_number(value)) * 1000);
}

void set_sktrace(const std::string& value, const Items&) {
  parse_sktrace_points(value);
  settings().sktrace = 1;
}

void set_restricted(const std::string&, const Items&) { settings().restricted_mode = 1; }
void set_config_only(const std::string&, const Items&) {
  settings().config_only = 1;
  settings().seen_c = 1;
}
void set_debug(const std::string&, const Items&) { settings().debug = 1; }
void clear_host_capture(const std::string&, const Items&) { settings().host_capture = 0; }
void set_force_iterations(const std::string&, const Items&) { settings().force_iterations = 1; }
void clear_stutter(const std::string&, const Items&) {
  settings().stutter_statit = 0;
  settings().seen_k = 1;
}
void set_full_stutter(const std::string&, const Items&) {
  settings().full_stutter_statit = 1;
  settings().seen_K = 1;
}
void set_logs(const std::string&, const Items&) { settings().logs = 1; }
void set_perf_only(const std::string&, const Items&) { settings().perf_only = 1; }
void set_quiet(const std::string&, const Items&) { settings().quiet = 1; }
void clear_tanvel(const std::string&, const Items&) { settings().do_tanvel = 0; }
void set_pretend(const std::string&, const Items&) { settings().pretend = 1; }
void set_no_core_stats(const std::string&, const Items&) {
  RunSettings& s = settings();
  // This option turns on perf_only as -p does; seen_z lets check_option_conflicts tell the two
  // apart and name the right option.
  s.perf_only = 1;
  s.no_core_stats = 1;
  s.seen_z = 1;
}

enum class Takes {
  nothing,  // a flag: the argument must be exactly the option
  value,    // the argument after the option is its value
  version,  // -v: acts at once, its form not examined
};

using Apply = void (*)(const std::string& value, const Items& items);

// One row per option letter.
//   letter     the character after "-" (case-sensitive)
//   takes      what follows the option (see Takes)
//   counted    counts as a recognised option; a command line needs one
//   list       the value is a comma list that must hold at least one item;
//              the items reach apply
//   max_value  the longest value accepted as a whole, 0 for no such limit
//   text       the setting that receives the value as typed, or null
//   apply      the option's further effect, or null
struct OptionRow {
  char letter;
  Takes takes;
  bool counted;
  bool list;
  std::size_t max_value;
  std::string RunSettings::*text;
  Apply apply;
};

// Letters must be unique, since find_option takes the first match. Each row's takes and list
// decide what its apply function receives: a flag gets an empty value, and only list rows get
// items. The rows for -v and -z are not counted, so a command line with nothing but -z ends with
// the usage text and exit code 1.
const OptionRow kOptions[] = {
    {'a', Takes::value, true, false, limits::kText, &RunSettings::app_name, nullptr},
    {'B', Takes::value, true, false, limits::kSktraceBufferSize, &RunSettings::sktrace_buffer_size, nullptr},
    {'c', Takes::nothing, true, false, 0, nullptr, set_config_only},
    {'C', Takes::value, true, false, 0, nullptr, set_cmd_timeout},
    {'d', Takes::nothing, true, false, 0, nullptr, set_debug},
    {'E', Takes::value, true, true, limits::kText, nullptr, add_exclusions},
    {'f', Takes::value, true, true, 0, &RunSettings::filer_targets, add_controllers},
    {'F', Takes::nothing, true, false, 0, nullptr, clear_host_capture},
    {'H', Takes::value, true, false, 0, nullptr, set_sample_interval},
    {'i', Takes::value, true, true, 0, nullptr, set_iterations},
    {'I', Takes::nothing, true, false, 0, nullptr, set_force_iterations},
    {'k', Takes::nothing, true, false, 0, nullptr, clear_stutter},
    {'K', Takes::nothing, true, false, 0, nullptr, set_full_stutter},
    {'l', Takes::value, true, false, limits::kText, &RunSettings::filer_login, take_login_password},
    {'L', Takes::nothing, true, false, 0, nullptr, set_logs},
    {'m', Takes::value, true, false, limits::kText, &RunSettings::msinfo_path, nullptr},
    {'M', Takes::value, true, false, limits::kText, &RunSettings::restricted_mode_word, set_restricted},
    {'o', Takes::value, true, false, limits::kText, &RunSettings::app_param, nullptr},
    {'O', Takes::value, true, false, limits::kForcedOs, &RunSettings::forced_os, nullptr},
    {'p', Takes::nothing, true, false, 0, nullptr, set_perf_only},
    {'P', Takes::value, true, true, limits::kText, &RunSettings::profile_list, add_profile_domains},
    {'q', Takes::nothing, true, false, 0, nullptr, set_quiet},
    {'S', Takes::value, true, false, 0, nullptr, take_ssh},
    {'t', Takes::value, true, false, 0, nullptr, set_time},
    {'T', Takes::value, true, false, 0, nullptr, set_sktrace},
    {'v', Takes::version, false, false, 0, nullptr, nullptr},
    {'V', Takes::nothing, true, false, 0, nullptr, clear_tanvel},
    {'x', Takes::nothing, true, false, 0, nullptr, set_pretend},
    {'z', Takes::nothing, false, false, 0, nullptr, set_no_core_stats},
};

const OptionRow* find_option(char letter) {
  for (const OptionRow& row : kOptions) {
    if (row.letter == letter) return &row;
  }
  return nullptr;
}

// The hidden "--" words, tried in this order; the first one the argument
// contains wins.
//   word     the text looked for anywhere in the argument
//   setting  the flag it sets
//   message  the progress line printed then
struct HiddenWord {
  const char* word;
  int RunSettings::*setting;
  const char* message;
};

const HiddenWord kHiddenWords[] = {
    {"kill_all", &RunSettings::kill_all, "Killing all rsh/plink.exe processes before exiting...\n"},
    {"kill_tree", &RunSettings::kill_tree, "Killing root process tree before exiting...\n"},
    {"skip_vifs", &RunSettings::skip_vifs, "Toggling hidden option to skip vif enumeration...\n"},
};

// An argument that holds none of the words is passed over without an error, unlike an unknown
// letter after a single dash.
void apply_hidden_word(const std::string& argument) {
  for (const HiddenWord& hidden : kHiddenWords) {
    if (argument.find(hidden.word) != std::string::npos) {
      settings().*hidden.setting = 1;
      progress(hidden.message);
      return;
    }
  }
}

// Runs one recognised option; returns whether it counts.
bool apply_option(const OptionRow& row, int argc, char** argv, int index) {
  // Comes before option_value, which would refuse a longer form such as "-version". Arguments
  // after this one are not looked at.
  if (row.takes == Takes::version) {
    print_version_line();
    end_process(0);
  }
  const std::optional<std::string> value =
      option_value(argc, argv, index, row.takes == Takes::value);
  const std::string text = value.value_or("");
  // The whole value is measured before anything is stored; rows with 0 here leave limits, where
  // they have any, to their apply function.
  if (row.max_value != 0 && text.size() > row.max_value) {
    refuse(format("ERROR: The value of option -%c is longer than %d characters.\n", row.letter,
                  limit_of(row.max_value)));
  }
  Items items;
  if (row.list) {
    items = split_list(text);
    // A value such as "," is present but yields no items, so it is treated as missing. Past this
    // point a list option's apply function can count on at least one item.
    if (items.empty()) refuse_missing_value(argv[index]);
  }
  // The text is kept exactly as typed: "-f a,,b" stores "a,,b", while the items are a and b.
  if (row.text != nullptr) settings().*row.text = text;
  if (row.apply != nullptr) row.apply(text, items);
  return row.counted;
}

// Replaces the tier's sample count when -H set the interval. With -t 10 -H 5 the period is 590 -
// 20 = 570 seconds, which gives 570 / 5 = 114 samples. The division drops any remainder: -t 1 -H 7
// gives (50 - 2) / 7 = 6.
void finish_sampling_arithmetic() {
  RunSettings& s = settings();
  if (!s.sample_interval_given) return;
  const long long period = static_cast<long long>(s.sampling_seconds) + tier_for(s.time).margin;
  s.samples = saturate(period / s.sample_interval);
}

// Must follow finish_sampling_arithmetic, or the traced number of samples could still be the
// tier's.
void trace_sampling_arithmetic() {
  const RunSettings& s = settings();
  trace(format("Per-second sampling frequency: %d", s.sample_interval));
  trace(format("Total number of samples: %d", s.samples));
  trace(format("Length of sampling time per itreration (seconds): %d", s.sampling_seconds));
  trace(format("Total length of iteration (seconds): %d", saturate(60LL * s.time + 10)));
}

}  // namespace

// Reads an optional sign and the digits after it, and stops at the first other character: "12abc"
// gives 12, "-5" gives -5, and "abc" or an empty text gives 0. Bad input is not reported, so
// callers that need a range check it themselves.
int read_number(const std::string& text) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  long long magnitude = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    // Stop growing once past every int; the result saturates anyway.
    if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (text[at] - '0');
  }
  return saturate(negative ? -magnitude : magnitude);
}

std::vector<std::string> split_list(const std::string& value) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // start may equal the size, as after a trailing comma; that last round finds an empty piece, and
  // start then moves past the end and stops the loop.
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    // Empty pieces are dropped, so "a,,b," gives a and b, and an empty value gives an empty list.
    if (comma > start) items.push_back(value.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

std::optional<std::string> option_value(int argc, char** argv, int index, bool needs_value) {
  const std::string option = argv[index];
  // The letter must stand alone, so "-ffiler1" is refused here instead of being split into option
  // and value.
  if (option.size() != 2) refuse_syntax(option);
  if (!needs_value) return std::nullopt;
  if (index + 1 >= argc || argv[index + 1] == nullptr) refuse_missing_value(option);
  const std::string value = argv[index + 1];
  // Two characters beginning with a dash are taken for the next option, so "-f -d" reports a
  // missing value for -f. This also refuses "-5" as a value.
  if (value.size() == 2 && value[0] == '-') refuse_missing_value(option);
  return value;
}

void parse_sktrace_points(const std::string& value) {
  RunSettings& s = settings();
  // Starts afresh, so a later -T replaces the points of an earlier one; a disk_mapping flag
  // already set stays set.
  s.sktrace_points.clear();
  if (value != "default") {
    for (const std::string& item : split_list(value)) {
      // Each point gets a space in front, so "A,DISK" becomes " A DISK", and those spaces count
      // towards the length limit below.
      s.sktrace_points += " " + item;
      if (item == "DISK") {
        s.disk_mapping = 1;
        progress("Toggling disk mapping data collection\n");
      }
    }
  }
  if (s.sktrace_points.size() > limits::kSktracePoints) {
    refuse(format("ERROR: The trace points given with -T are longer than %d characters.\n",
                  limit_of(limits::kSktracePoints)));
  }
  // Both "default" and a value without items, such as ",", arrive here empty and get the default
  // points.
  if (s.sktrace_points.empty()) {
    s.sktrace_points = kDefaultSktracePoints;
    progress(format("Using default sktrace points: %s\n", s.sktrace_points.c_str()));
  } else {
    progress(format("Using sktrace points: %s\n", masked(s.sktrace_points).c_str()));
  }
}

void parse_command_line(int argc, char** argv) {
  int recognised = 0;
  // Values are not skipped by moving the index: apply_option reads the next argument, and the loop
  // then meets it again and passes over it because it has no leading dash.
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index] != nullptr ? argv[index] : "";
    // Tested before the dash, so that a bare "help" is not passed over as a value; "-help" and
    // "--help" match as well.
    if (argument.find("help") != std::string::npos) {
      print_usage();
      end_process(0);
    }
    if (argument.empty() || argument[0] != '-') continue;  // a value, passed over
    if (argument.size() == 1) refuse_syntax(argument);
    // The table has no row for a second dash, so these words must be handled before the lookup,
    // which would refuse them.
    if (argument[1] == '-') {
      apply_hidden_word(argument);
      continue;
    }
    const OptionRow* row = find_option(argument[1]);
    if (row == nullptr) refuse_illegal(argument[1]);
    if (apply_option(*row, argc, argv, index)) ++recognised;
  }
  finish_sampling_arithmetic();
  // Waits until all arguments are read, so the trace appears wherever the debug option stood.
  if (settings().debug) trace_sampling_arithmetic();
  // Hidden words and options that do not count have taken effect by now, but on their own they do
  // not make a run.
  if (recognised == 0) {
    print_usage();
    end_process(1);
  }
}

void check_option_conflicts() {
  const RunSettings& s = settings();
  if (s.seen_k && s.seen_K) {
    refuse_with_usage("ERROR: The -k and -K options are mutually exclusive.\nPlease review the help menu\n");
  }
  // The -z option sets perf_only itself, so the plain test below would blame -p for a clash
  // between -z and -c. Taking this branch first names the option really given, and lets -z and -p
  // stand together.
  if (s.seen_z) {
    if (s.seen_c) {
      refuse_with_usage("ERROR: The -z and -c options are mutually exclusive.\nPlease review the help menu\n");
    }
  } else if (s.config_only && s.perf_only) {
    refuse_with_usage("ERROR: The -c and -p options are mutually exclusive.\nPlease review the help menu\n");
  }
}

}  // namespace orvex
