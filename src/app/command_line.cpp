#include "app/command_line.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <optional>

#include "app/option_table.h"
#include "app/usage.h"
#include "core/masking.h"
#include "core/output.h"
#include "core/shell_dialect.h"
#include "core/text.h"
#include "exec/command_lines.h"
#include "exec/controller_names.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"

namespace orvex {
namespace {

// Written without a leading space, unlike points taken from -T, which get one before each item.
constexpr const char* kDefaultSktracePoints = "SK 7 ZARN 4";

// A value quoted in a message: a password given shows as the mask, control
// characters as \xNN so that the message stays one line.
std::string printable(const std::string& value) {
  std::string shown;
  for (char c : masked_if_password(value)) {
    const unsigned char u = static_cast<unsigned char>(c);
    shown += u < 0x20 || u == 0x7f ? format("\\x%02X", u) : std::string(1, c);
  }
  return shown;
}

RunEnd refuse(const CommandSink& sink, const std::string& message) {
  report_error(sink, message);
  return RunEnd::failed_keeping_temp();
}

RunEnd refuse_with_usage(const CommandSink& sink, const std::string& message) {
  report_error(sink, message);
  print_usage(sink);
  return RunEnd::failed_keeping_temp();
}

RunEnd refuse_missing_value(const CommandSink& sink, const std::string& option) {
  const std::string& shown = option;
  return refuse(
      sink,
      format("ERROR: Command line option '%s' requires an additional argument.\n", shown.c_str()) +
          format("Please review help menu for correct syntax for %s option.\n", shown.c_str()));
}

// The argument as shown: a password in it masked.
RunEnd refuse_syntax(const CommandSink& sink, const std::string& shown) {
  return refuse(
      sink,
      format("ERROR: Invalid command line syntax for option: %s\n", shown.c_str()) +
          "Please separate command-line options and values with a space; e.g., -f filer1\n");
}

RunEnd refuse_illegal(const CommandSink& sink, char letter) {
  const std::string program = dialect().program();
  return refuse(sink, format("%s: illegal option -- %c\n", program.c_str(), letter) +
                          "Orvex: Please review the help menu using: '" + program + " help'\n");
}

// The messages print limits with %d, which takes an int, while std::size_t may be wider.
int limit_of(std::size_t limit) { return static_cast<int>(limit); }

// A whole number in its range: digits only, no sign, no blank, no unit. A
// value that reads as something else must not quietly become another run.
//   what             the number's name in the message ("minutes")
//   lowest, highest  the range accepted
struct WholeNumber {
  const char* what;
  long long lowest;
  long long highest;
};

constexpr WholeNumber kMinutes{"minutes", 0, 525600};  // a year
constexpr WholeNumber kIterations{"iterations", 0, 100000};
constexpr WholeNumber kTimeoutSeconds{"seconds", 1, INT_MAX / 1000};
constexpr WholeNumber kIntervalSeconds{"seconds", 1, 86400};

bool read_whole_number(const std::string& text, const WholeNumber& rule, int* value) {
  if (text.empty() || text.size() > 9) return false;  // nine digits cannot overflow
  if (text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long long number = std::stoll(text);
  if (number < rule.lowest || number > rule.highest) return false;
  *value = static_cast<int>(number);
  return true;
}

RunEnd refuse_number(const CommandSink& sink, char letter, const WholeNumber& rule,
                     const std::string& value) {
  return refuse_with_usage(
      sink, format("ERROR: Command line option '-%c' takes a whole number of %s "
                   "from %lld to %lld: %s\n",
                   letter, rule.what, rule.lowest, rule.highest, printable(value).c_str()));
}

// What cannot stand inside the quotes of a command line: the interpreter has
// no escape there for '"' or '%', and no line of a file holds a line end.
bool holds_control(const std::string& text) {
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return true;
  }
  return false;
}
bool quotable(const std::string& text) {
  return !holds_control(text) && text.find_first_of("\"%") == std::string::npos;
}

// Words that reach the controller's shell and our echo lines unquoted (a
// profile domain; trace modules and levels, which a -T item may list with
// blanks between them, as in "SK 7"): anything beyond these characters
// would be read as syntax by cmd or by the controller.
bool is_controller_word(const std::string& word, bool blanks) {
  if (word.empty()) return false;
  for (char c : word) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u <= 0x7f) continue;
    if (c != '_' && c != '-' && c != '.' && !(blanks && c == ' ')) return false;
  }
  return true;
}

RunEnd refuse_controller_word(const CommandSink& sink, char letter, const char* what,
                              const std::string& word, bool blanks) {
  return refuse(sink, format("ERROR: The %s '%s' given with -%c may hold only letters, digits, "
                             "%s'-', '.' and '_'.\n",
                             what, printable(word).c_str(), letter, blanks ? "blanks, " : ""));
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

// Row order matters: the second row also covers 1, so the one-minute row must stand before it. For
// -t 1 the first row gives 0 * 1 + 58 = 58 samples, 1 second apart; for -t 5 the second gives 6 *
// 5 - 1 = 29 samples, 10 seconds apart; for -t 10 the third gives 2 * 10 - 1 = 19 samples, 30
// seconds apart.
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

// The password of -l or -S pw: becomes the mask pattern; every password
// given stays masked even when a later one replaces the pattern.
void remember_password(const std::string& password) {
  RunSettings& s = settings_to_set();
  s.mask_pattern = password;
  if (!password.empty()) s.secrets.push_back(password);
}

using Items = std::vector<std::string>;

MaybeEnd add_controllers(const CommandSink& sink, const std::string&, const Items& names) {
  std::vector<ControllerRecord>& records = process_state().controllers.records;
  for (const std::string& name : names) {
    if (name.size() > limits::kControllerName) {
      return refuse(sink,
                    format("ERROR: A controller name given with -f is longer than %d characters.\n",
                           limit_of(limits::kControllerName)));
    }
    // The name reaches command lines and host paths.
    if (!is_controller_name(name)) {
      return refuse(
          sink, format("ERROR: Controller name '%s' given with -f is not a host name or an IP "
                       "address.\n",
                       printable(name).c_str()) +
                    "Please give names of letters, digits, '-', '.' and '_', or IP addresses.\n");
    }
    // Names that differ only where the host's folder names do not would
    // share one folder.
    for (const ControllerRecord& known : records) {
      if (same_controller_folder(known.name, name)) {
        return refuse(
            sink, format("ERROR: Controller %s is named twice with -f.\n", name.c_str()));
      }
    }
    if (records.size() >= limits::kControllers) {
      return refuse(sink, format("ERROR: Option -f names more than %d controllers.\n",
                                 limit_of(limits::kControllers)));
    }
    ControllerRecord record;
    record.name = name;
    records.push_back(record);
  }
  settings_to_set().filer_targets_given = true;
  return std::nullopt;
}

MaybeEnd add_exclusions(const CommandSink& sink, const std::string&, const Items& commands) {
  RunSettings& s = settings_to_set();
  for (const std::string& command : commands) {
    if (command.size() > limits::kExclusionItem) {
      return refuse(sink, format("ERROR: A command given with -E is longer than %d characters.\n",
                                 limit_of(limits::kExclusionItem)));
    }
    if (s.exclusions.size() >= limits::kExclusions) {
      return refuse(sink, format("ERROR: Option -E names more than %d commands.\n",
                                 limit_of(limits::kExclusions)));
    }
    s.exclusions.push_back(command);
  }
  s.exclude = true;
  return std::nullopt;
}

MaybeEnd add_profile_domains(const CommandSink& sink, const std::string&, const Items& domains) {
  RunSettings& s = settings_to_set();
  for (const std::string& domain : domains) {
    if (!is_controller_word(domain, false)) {
      return refuse_controller_word(sink, 'P', "profile domain", domain, false);
    }
    if (s.profile_domains.size() >= limits::kProfileDomains) {
      return refuse(sink, format("ERROR: Option -P names more than %d profile domains.\n",
                                 limit_of(limits::kProfileDomains)));
    }
    s.profile_domains.push_back(domain);
  }
  s.profiles = true;
  return std::nullopt;
}

MaybeEnd set_iterations(const CommandSink& sink, const std::string&, const Items& items) {
  RunSettings& s = settings_to_set();
  if (!read_whole_number(items[0], kIterations, &s.iterations)) {
    return refuse_number(sink, 'i', kIterations, items[0]);
  }
  if (items.size() > 1 && !read_whole_number(items[1], kMinutes, &s.iter_interval)) {
    return refuse_number(sink, 'i', kMinutes, items[1]);
  }
  return std::nullopt;
}

// Messages name the part of the value at fault, never the value: it may
// hold a password.
RunEnd refuse_unquotable(const CommandSink& sink, const char* what) {
  return refuse(sink, format("ERROR: The %s may not hold a double quote, a percent sign, a control "
                             "character or a line end.\n",
                             what));
}

MaybeEnd take_login_password(const CommandSink& sink, const std::string& login, const Items&) {
  const std::size_t colon = login.find(':');
  if (!quotable(login.substr(0, colon))) return refuse_unquotable(sink, "login given with -l");
  if (colon == std::string::npos) return std::nullopt;
  const std::string password = login.substr(colon + 1);
  if (!quotable(password)) return refuse_unquotable(sink, "password given with -l");
  if (password.size() > limits::kMaskPattern) {
    return refuse(sink, format("ERROR: The password given with -l is longer than %d characters.\n",
                               limit_of(limits::kMaskPattern)));
  }
  remember_password(password);
  return std::nullopt;
}

MaybeEnd take_ssh(const CommandSink& sink, const std::string& value, const Items&) {
  RunSettings& s = settings_to_set();
  const std::string kind = value.substr(0, 3);
  if (kind != "pw:" && kind != "kf:") {
    return refuse_with_usage(
        sink,
        "ERROR: Please specify either password with '-S pw:password' or keyfile with "
        "'-S kf:keyfile'\n");
  }
  const std::string credential = value.substr(3);
  if (credential.size() > limits::kSshCredential) {
    return refuse(
        sink,
        format("ERROR: The password or key file given with -S is longer than %d characters.\n",
               limit_of(limits::kSshCredential)));
  }
  // A password goes to the client in a file of one line; a key path stands
  // inside quotes on the command line.
  if (kind == "pw:" && holds_control(credential)) {
    return refuse(
        sink,
        "ERROR: The password given with -S pw: may not hold a control character or a line "
        "end.\n");
  }
  if (kind == "kf:" && !quotable(credential)) {
    return refuse_unquotable(sink, "key file given with -S kf:");
  }
  s.ssh_credential = credential;
  s.ssh_password_mode = kind == "pw:";
  if (s.ssh_password_mode) remember_password(credential);
  return std::nullopt;
}

MaybeEnd set_time(const CommandSink& sink, const std::string& value, const Items&) {
  RunSettings& s = settings_to_set();
  int minutes = 0;
  if (!read_whole_number(value, kMinutes, &minutes)) {
    return refuse_number(sink, 't', kMinutes, value);
  }
  s.time = minutes;
  if (minutes == 0) s.background_enabled = false;
  if (!s.sample_interval_given) {
    const SamplingTier& tier = tier_for(minutes);
    s.sample_interval = tier.interval;
    s.samples = saturate(static_cast<long long>(tier.per_minute) * minutes + tier.plus);
  }
  s.sampling_seconds = saturate(60LL * minutes - 10);
  return std::nullopt;
}

MaybeEnd set_sample_interval(const CommandSink& sink, const std::string& value, const Items&) {
  int seconds = 0;
  if (!read_whole_number(value, kIntervalSeconds, &seconds)) {
    return refuse_number(sink, 'H', kIntervalSeconds, value);
  }
  settings_to_set().sample_interval = seconds;
  settings_to_set().sample_interval_given = true;
  return std::nullopt;
}

MaybeEnd set_cmd_timeout(const CommandSink& sink, const std::string& value, const Items&) {
  int seconds = 0;
  if (!read_whole_number(value, kTimeoutSeconds, &seconds)) {
    return refuse_number(sink, 'C', kTimeoutSeconds, value);
  }
  settings_to_set().cmd_timeout = seconds * 1000;
  return std::nullopt;
}

// The trace buffer size goes into a controller command: a number and its unit.
MaybeEnd set_sktrace_buffer_size(const CommandSink& sink, const std::string& value, const Items&) {
  const std::size_t digits = value.find_first_not_of("0123456789");
  const bool sized = digits != 0 && digits != std::string::npos && digits + 1 == value.size() &&
                     std::string("kmg").find(value[digits]) != std::string::npos;
  if (!sized) {
    return refuse_with_usage(sink,
                             format("ERROR: Command line option '-B' takes a whole number with the "
                                    "unit k, m or g: %s\n",
                                    printable(value).c_str()));
  }
  settings_to_set().sktrace_buffer_size = value;
  return std::nullopt;
}

MaybeEnd take_sktrace_points(const CommandSink& sink, const std::string& value, const Items&) {
  return parse_sktrace_points(sink, value);
}

// The tool's path stands in double quotes on a command line; cmd expands
// %NAME% there on purpose (the default path is written that way).
MaybeEnd check_msinfo_path(const CommandSink& sink, const std::string& path, const Items&) {
  if (holds_control(path) || path.find('"') != std::string::npos) {
    return refuse(sink, "ERROR: The path given with -m may not hold a double quote, a control "
                        "character or a line end.\n");
  }
  return std::nullopt;
}

using S = RunSettings;

const OptionRow kOptions[] = {
    {.letter = 'a', .takes = Takes::value, .max_value = limits::kText, .text = &S::app_name},
    {.letter = 'B',
     .takes = Takes::value,
     .max_value = limits::kSktraceBufferSize,
     .apply = set_sktrace_buffer_size},
    {.letter = 'c', .sets = {on(&S::config_only), on(&S::seen_c)}},
    {.letter = 'C', .takes = Takes::value, .apply = set_cmd_timeout},
    {.letter = 'd', .sets = {on(&S::debug)}},
    {.letter = 'E',
     .takes = Takes::value,
     .list = true,
     .max_value = limits::kText,
     .apply = add_exclusions},
    {.letter = 'f',
     .takes = Takes::value,
     .list = true,
     .text = &S::filer_targets,
     .apply = add_controllers},
    {.letter = 'F', .sets = {off(&S::host_capture)}},
    {.letter = 'H', .takes = Takes::value, .apply = set_sample_interval},
    {.letter = 'i', .takes = Takes::value, .list = true, .apply = set_iterations},
    {.letter = 'I', .sets = {on(&S::force_iterations)}},
    {.letter = 'k', .sets = {off(&S::stutter_statit), on(&S::seen_k)}},
    {.letter = 'K', .sets = {on(&S::full_stutter_statit), on(&S::seen_K)}},
    {.letter = 'l',
     .takes = Takes::value,
     .max_value = limits::kText,
     .text = &S::filer_login,
     .apply = take_login_password},
    {.letter = 'L', .sets = {on(&S::logs)}},
    {.letter = 'm',
     .takes = Takes::value,
     .max_value = limits::kText,
     .text = &S::msinfo_path,
     .apply = check_msinfo_path},
    {.letter = 'M',
     .takes = Takes::value,
     .max_value = limits::kText,
     .text = &S::restricted_mode_word,
     .sets = {on(&S::restricted_mode)}},
    {.letter = 'o', .takes = Takes::value, .max_value = limits::kText, .text = &S::app_param},
    {.letter = 'O', .takes = Takes::value, .max_value = limits::kForcedOs, .text = &S::forced_os},
    {.letter = 'p', .sets = {on(&S::perf_only)}},
    {.letter = 'P',
     .takes = Takes::value,
     .list = true,
     .max_value = limits::kText,
     .text = &S::profile_list,
     .apply = add_profile_domains},
    {.letter = 'q', .sets = {on(&S::quiet)}},
    {.letter = 'S', .takes = Takes::value, .sets = {on(&S::ssh)}, .apply = take_ssh},
    {.letter = 't', .takes = Takes::value, .apply = set_time},
    {.letter = 'T',
     .takes = Takes::value,
     .sets = {on(&S::sktrace)},
     .apply = take_sktrace_points},
    {.letter = 'v', .takes = Takes::version, .counted = false},
    {.letter = 'V', .sets = {off(&S::do_tanvel)}},
    {.letter = 'x', .sets = {on(&S::pretend)}},
    // Not counted: -z alone is no run.
    {.letter = 'z',
     .counted = false,
     .sets = {on(&S::perf_only), on(&S::no_core_stats), on(&S::seen_z)}},
};

const OptionRow* find_option(char letter) {
  for (const OptionRow& row : option_table()) {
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
  bool RunSettings::*setting;
  const char* message;
};

const HiddenWord kHiddenWords[] = {
    {"kill_all", &RunSettings::kill_all, "Killing all rsh/plink.exe processes before exiting...\n"},
    {"kill_tree", &RunSettings::kill_tree, "Killing root process tree before exiting...\n"},
    {"skip_vifs", &RunSettings::skip_vifs, "Toggling hidden option to skip vif enumeration...\n"},
    {"skip_unreachable", &RunSettings::skip_unreachable,
     "Leaving out controllers that cannot be reached...\n"},
    {"ssh_share", &RunSettings::ssh_share,
     "Sharing one SSH connection per controller for its commands...\n"},
};

// "--parallel=N": how many controllers are collected at once, after the
// words above. Only a plain number in range counts; a typo must not quietly
// give the sequential run or a fleet of threads.
constexpr const char* kParallelWord = "parallel";
constexpr int kMostLanes = 64;

MaybeEnd apply_parallel_word(const CommandSink& sink, const std::string& argument,
                             const std::string& shown) {
  const std::string word = std::string(kParallelWord) + "=";
  std::size_t at = argument.find(word);
  std::string value = at == std::string::npos ? "" : argument.substr(at + word.size());
  bool digits = !value.empty() && value.size() <= 2 &&
                value.find_first_not_of("0123456789") == std::string::npos;
  int lanes = digits ? read_number(value) : 0;
  if (lanes < 1 || lanes > kMostLanes) {
    return refuse(
        sink, format("ERROR: Invalid value for --parallel: '%s'\n", shown.c_str()) +
                  format("Please give the number of controllers to collect at once, from 1 to %d; "
                         "e.g., --parallel=8\n",
                         kMostLanes));
  }
  settings_to_set().parallel = lanes;
  progress(sink, format("Collecting up to %d controllers at once...\n", lanes));
  return std::nullopt;
}

bool is_hidden_word(const std::string& argument) {
  for (const HiddenWord& hidden : kHiddenWords) {
    if (argument.find(hidden.word) != std::string::npos) return true;
  }
  return argument.find(kParallelWord) != std::string::npos;
}

// Only for an argument that is_hidden_word took.
MaybeEnd apply_hidden_word(const CommandSink& sink, const std::string& argument,
                           const std::string& shown) {
  for (const HiddenWord& hidden : kHiddenWords) {
    if (argument.find(hidden.word) != std::string::npos) {
      settings_to_set().*hidden.setting = true;
      progress(sink, with_dialect_names(hidden.message));
      return std::nullopt;
    }
  }
  return apply_parallel_word(sink, argument, shown);
}

// A "--" word that is none of the above, or an argument that is no option
// and no option's value.
RunEnd refuse_meaningless(const CommandSink& sink, const std::string& argument) {
  if (argument.rfind("--", 0) == 0) {
    return refuse_with_usage(sink, format("ERROR: Command line word '%s' is not an option.\n",
                                          printable(argument).c_str()));
  }
  return refuse_with_usage(sink, format("ERROR: Command line argument '%s' belongs to no option.\n",
                                        printable(argument).c_str()));
}

// What one argument came to: whether it counts as a recognised option,
// whether the next argument was its value, or the end of the run.
struct Applied {
  bool counted = false;
  bool took_value = false;
  MaybeEnd end;
};

Applied apply_option(const CommandSink& sink, const OptionRow& row, int argc, char** argv,
                     int index) {
  if (row.takes == Takes::version) {
    print_version_line(sink);
    return {false, false, RunEnd::keeping_temp(kExitComplete)};
  }
  const OptionValue value = option_value(sink, argc, argv, index, row.takes == Takes::value);
  if (value.end) return {false, false, value.end};
  const std::string& text = value.text;
  // The value is the option's own, yet "help" in it still asks for help.
  if (text.find("help") != std::string::npos) {
    print_usage(sink);
    return {false, false, RunEnd::keeping_temp(kExitComplete)};
  }
  if (row.max_value != 0 && text.size() > row.max_value) {
    return {false, false,
            refuse(sink, format("ERROR: The value of option -%c is longer than %d characters.\n",
                                row.letter, limit_of(row.max_value)))};
  }
  Items items;
  if (row.list) {
    items = split_list(text);
    if (items.empty()) return {false, false, refuse_missing_value(sink, argv[index])};
  }
  if (row.text != nullptr) settings_to_set().*row.text = text;
  for (const FlagEffect& effect : row.sets) {
    if (effect.flag != nullptr) settings_to_set().*effect.flag = effect.value;
  }
  if (row.apply != nullptr) {
    if (MaybeEnd end = row.apply(sink, text, items)) return {false, false, end};
  }
  return {row.counted, row.takes == Takes::value, std::nullopt};
}

// plink reads its password file as UTF-8: from the argument as typed where
// the platform has it, since the ANSI code page changes every character
// outside ASCII, and may lose some.
void take_password_as_typed(int value_index) {
  RunSettings& s = settings_to_set();
  s.ssh_password_utf8.clear();
  if (!s.ssh_password_mode) return;
  const std::vector<std::string>& typed = process_state().arguments_utf8;
  const std::size_t at = static_cast<std::size_t>(value_index);
  const std::string kind = "pw:";
  s.ssh_password_utf8 = at < typed.size() && typed[at].compare(0, kind.size(), kind) == 0
                            ? typed[at].substr(kind.size())
                            : s.ssh_credential;
}

// The password texts build_remote_prefix writes, quoted as it quotes them;
// and the login itself, which the client repeats in its messages.
void note_password_texts() {
  RunSettings& s = settings_to_set();
  s.password_texts.clear();
  const std::string login = masked_login(s.filer_login);
  if (s.filer_login != login) {
    s.password_texts.push_back(
        {"-l " + command_path(s.filer_login) + " ", "-l " + command_path(login) + " "});
    s.password_texts.push_back({s.filer_login, login});
  }
  if (s.ssh_password_mode && !s.ssh_credential.empty()) {
    s.password_texts.push_back(
        {"-pw " + command_path(s.ssh_credential) + " ", std::string("-pw ") + kPasswordMask + " "});
  }
}

void finish_sampling_arithmetic() {
  RunSettings& s = settings_to_set();
  if (!s.sample_interval_given) return;
  const long long period = static_cast<long long>(s.sampling_seconds) + tier_for(s.time).margin;
  s.samples = saturate(period / s.sample_interval);
}

void trace_sampling_arithmetic(const CommandSink& sink) {
  const RunSettings& s = settings_to_set();
  trace(sink, format("Per-second sampling frequency: %d", s.sample_interval));
  trace(sink, format("Total number of samples: %d", s.samples));
  trace(sink, format("Length of sampling time per itreration (seconds): %d", s.sampling_seconds));
  trace(sink, format("Total length of iteration (seconds): %d", saturate(60LL * s.time + 10)));
}

}  // namespace

std::span<const OptionRow> option_table() { return kOptions; }

OptionValue option_value(const CommandSink& sink, int argc, char** argv, int index,
                         bool needs_value) {
  const std::string option = argv[index];
  if (option.size() != 2) return {"", refuse_syntax(sink, shown_argument(argc, argv, index))};
  if (!needs_value) return {};
  if (index + 1 >= argc || argv[index + 1] == nullptr) {
    return {"", refuse_missing_value(sink, option)};
  }
  const std::string value = argv[index + 1];
  // "-5" is no option: it is the value, for the option's own rule to judge.
  if (value.size() == 2 && value[0] == '-' && !std::isdigit(static_cast<unsigned char>(value[1]))) {
    return {"", refuse_missing_value(sink, option)};
  }
  return {value, std::nullopt};
}

MaybeEnd parse_sktrace_points(const CommandSink& sink, const std::string& value) {
  RunSettings& s = settings_to_set();
  s.sktrace_points.clear();
  if (value != "default") {
    for (const std::string& item : split_list(value)) {
      if (!is_controller_word(item, true)) {
        return refuse_controller_word(sink, 'T', "trace points", item, true);
      }
      s.sktrace_points += " " + item;
      if (item == "DISK") {
        s.disk_mapping = true;
        progress(sink, "Toggling disk mapping data collection\n");
      }
    }
  }
  if (s.sktrace_points.size() > limits::kSktracePoints) {
    return refuse(sink,
                  format("ERROR: The trace points given with -T are longer than %d characters.\n",
                         limit_of(limits::kSktracePoints)));
  }
  if (s.sktrace_points.empty()) {
    s.sktrace_points = kDefaultSktracePoints;
    progress(sink, format("Using default sktrace points: %s\n", s.sktrace_points.c_str()));
  } else {
    progress(sink, format("Using sktrace points: %s\n", s.sktrace_points.c_str()));
  }
  return std::nullopt;
}

MaybeEnd parse_command_line(const CommandSink& sink, int argc, char** argv) {
  int recognised = 0;
  // An argument that means nothing is refused after the scan, so that "help"
  // later on the line still prints the usage text.
  std::optional<int> meaningless;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index] != nullptr ? argv[index] : "";
    if (argument.find("help") != std::string::npos) {
      print_usage(sink);
      return RunEnd::keeping_temp(kExitComplete);
    }
    if (argument.empty() || argument[0] != '-') {
      if (!meaningless) meaningless = index;
      continue;
    }
    if (argument.size() == 1) return refuse_syntax(sink, argument);
    if (argument[1] == '-') {
      if (!is_hidden_word(argument)) {
        if (!meaningless) meaningless = index;
      } else if (MaybeEnd end =
                     apply_hidden_word(sink, argument, shown_argument(argc, argv, index))) {
        return end;
      }
      continue;
    }
    const OptionRow* row = find_option(argument[1]);
    if (row == nullptr) return refuse_illegal(sink, argument[1]);
    Applied applied = apply_option(sink, *row, argc, argv, index);
    if (applied.end) return applied.end;
    if (row->letter == 'S') take_password_as_typed(index + 1);
    if (applied.counted) ++recognised;
    // A value beginning with "-" is met again as an argument of its own and
    // refused there: no value may look like an option.
    if (applied.took_value && argv[index + 1][0] != '-') ++index;
  }
  if (meaningless) return refuse_meaningless(sink, shown_argument(argc, argv, *meaningless));
  note_password_texts();
  finish_sampling_arithmetic();
  if (settings_to_set().debug) trace_sampling_arithmetic(sink);
  if (recognised == 0) {
    print_usage(sink);
    return RunEnd::failed_keeping_temp();
  }
  return std::nullopt;
}

MaybeEnd check_option_conflicts(const CommandSink& sink) {
  const RunSettings& s = settings_to_set();
  if (s.seen_k && s.seen_K) {
    return refuse_with_usage(
        sink,
        "ERROR: The -k and -K options are mutually exclusive.\nPlease review the help menu\n");
  }
  if (s.seen_z) {
    if (s.seen_c) {
      return refuse_with_usage(
          sink,
          "ERROR: The -z and -c options are mutually exclusive.\nPlease review the help menu\n");
    }
  } else if (s.config_only && s.perf_only) {
    return refuse_with_usage(
        sink,
        "ERROR: The -c and -p options are mutually exclusive.\nPlease review the help menu\n");
  }
  // rsh has no connection to share; quietly running without would hide a typo.
  if (s.ssh_share && !s.ssh) {
    return refuse(sink, "ERROR: --ssh_share shares plink's SSH connections and needs -S\n");
  }
  return std::nullopt;
}

}  // namespace orvex
