#include "app/settings_summary.h"

#include <cstddef>
#include <string>

#include "core/masking.h"
#include "orvex/process_state.h"
#include "platform/platform.h"
#include "core/output.h"

namespace orvex {
namespace {

// Counts the comma: "SSH," is 4 characters and gets 17 spaces, and the longest key, "FULL_STUTTER
// STATIT,", is 20 and gets one.
constexpr std::size_t kKeyWidth = 21;  // "KEY," padded with spaces
// Both state texts are 11 characters long, which keeps the quoted values in one column.
constexpr const char* kStateSet = "set,       ";
constexpr const char* kStateDefault = "default,   ";

std::string truth(bool flag) { return flag ? "TRUE" : "FALSE"; }

// The setting lines, in printed order.
//   key     the upper-case key
//   is_set  whether the setting differs from its default (state "set,")
//   value   the text shown between the double quotes
struct SummaryRow {
  const char* key;
  // Plain function pointers, so the lambdas in the table can't capture anything and must take all
  // they need from the settings passed in.
  bool (*is_set)(const RunSettings&);
  std::string (*value)(const RunSettings&);
};

const SummaryRow kSummaryRows[] = {
    {"APP_NAME", [](const RunSettings& s) { return !s.app_name.empty(); },
     [](const RunSettings& s) { return s.app_name; }},
    {"CONFIG_ONLY", [](const RunSettings& s) { return s.config_only; },
     [](const RunSettings& s) { return truth(s.config_only); }},
    {"DEBUG", [](const RunSettings& s) { return s.debug; },
     [](const RunSettings& s) { return truth(s.debug); }},
    {"FILER_TARGETS", [](const RunSettings& s) { return s.filer_targets_given; },
     [](const RunSettings& s) { return s.filer_targets; }},
    {"FILER_ONLY", [](const RunSettings& s) { return !s.host_capture; },
     [](const RunSettings& s) { return truth(!s.host_capture); }},
    {"ITERATIONS", [](const RunSettings& s) { return s.iterations != 1; },
     [](const RunSettings& s) { return std::to_string(s.iterations); }},
    {"ITER_INTERVAL", [](const RunSettings& s) { return s.iter_interval != 0; },
     [](const RunSettings& s) { return std::to_string(s.iter_interval); }},
    {"FORCE_ITERATIONS", [](const RunSettings& s) { return s.force_iterations; },
     [](const RunSettings& s) { return truth(s.force_iterations); }},
    {"FILER_LOGIN", [](const RunSettings& s) { return s.filer_login != "root"; },
     [](const RunSettings& s) { return masked_login(s.filer_login); }},
    {"FORCED_OS", [](const RunSettings& s) { return !s.forced_os.empty(); },
     [](const RunSettings& s) { return s.forced_os; }},
    {"DO_TANVEL", [](const RunSettings& s) { return !s.do_tanvel; },
     [](const RunSettings& s) { return truth(s.do_tanvel); }},
    {"APP_PARAM", [](const RunSettings& s) { return !s.app_param.empty(); },
     [](const RunSettings& s) { return s.app_param; }},
    {"PERF_ONLY", [](const RunSettings& s) { return s.perf_only; },
     [](const RunSettings& s) { return truth(s.perf_only); }},
    {"QUIET", [](const RunSettings& s) { return s.quiet; },
     [](const RunSettings& s) { return truth(s.quiet); }},
    {"TIME", [](const RunSettings& s) { return s.time != 2; },
     [](const RunSettings& s) { return std::to_string(s.time); }},
    {"PRETEND", [](const RunSettings& s) { return s.pretend; },
     [](const RunSettings& s) { return truth(s.pretend); }},
    {"LOGS", [](const RunSettings& s) { return s.logs; },
     [](const RunSettings& s) { return truth(s.logs); }},
    {"PROFILES", [](const RunSettings& s) { return s.profiles; },
     [](const RunSettings& s) { return truth(s.profiles); }},
    {"EXCLUDE", [](const RunSettings& s) { return s.exclude; },
     [](const RunSettings& s) { return truth(s.exclude); }},
    {"STUTTER STATIT", [](const RunSettings& s) { return !s.stutter_statit; },
     [](const RunSettings& s) { return truth(s.stutter_statit); }},
    {"FULL_STUTTER STATIT", [](const RunSettings& s) { return s.full_stutter_statit; },
     [](const RunSettings& s) { return truth(s.full_stutter_statit); }},
    {"SSH", [](const RunSettings& s) { return s.ssh; },
     [](const RunSettings& s) { return truth(s.ssh); }},
    {"SKTRACE", [](const RunSettings& s) { return s.sktrace; },
     [](const RunSettings& s) { return truth(s.sktrace); }},
    {"CMD_TIMEOUT", [](const RunSettings& s) { return s.cmd_timeout != 70000; },
     [](const RunSettings& s) { return std::to_string(s.cmd_timeout / 1000); }},
};

std::string setting_line(const SummaryRow& row, const RunSettings& s) {
  std::string key = std::string(row.key) + ",";
  if (key.size() < kKeyWidth) key.append(kKeyWidth - key.size(), ' ');
  return key + (row.is_set(s) ? kStateSet : kStateDefault) + " \"" +
         masked_if_password(row.value(s)) + "\"\n";
}

}  // namespace

void print_settings_summary(const CommandSink& sink, int argc, char** argv) {
  const ProcessState& state = process_state();
  const RunSettings& s = state.settings;
  std::string text = format("*------------- Orvex v%s -------------*\n", s.version.c_str());
  for (const SummaryRow& row : kSummaryRows) text += setting_line(row, s);
  text += "\n";
  text += "SOURCE_HOST_NAME,    " + state.host_name + "\n";
  text += "SOURCE_HOST_OS,      " + platform().environment("os").value_or("(null)") + "\n";
  text += "COMMAND_LINE,       ";
  for (const std::string& argument : shown_arguments(argc, argv)) text += argument + " ";
  text += "\n\n";
  text += format("SAMPLES,            %d\n", s.samples);
  text += format("SAMPLE_INTERVAL,    %d\n", s.sample_interval);
  text += "\n";
  report(sink, text);
}

}  // namespace orvex
