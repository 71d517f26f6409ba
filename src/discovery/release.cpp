#include "discovery/release.h"

#include <cstdio>

#include "core/error_log.h"
#include "core/output.h"
#include "core/text.h"
#include "exec/capture.h"
#include "orvex/limits.h"

namespace orvex {

// Columns: codename, release number. The first match in this order wins.
const ReleaseCodename kReleaseCodenames[] = {
    {"feldrake", 730}, {"marrowind", 723}, {"quisset", 712}, {"tovarnet", 706}, {"brellik", 656},
};
const std::size_t kReleaseCodenameCount = sizeof kReleaseCodenames / sizeof kReleaseCodenames[0];

// Columns: first number, last number, stats_enabled, all_objects.
// The first row also stands for every number no row holds.
const ReleaseSwitchRow kReleaseSwitchTable[] = {
    {0, 704, false, false},
    {705, 705, true, false},
    {706, 709, true, true},
    {710, 712, true, false},
    {713, 719, true, true},
    {720, 721, true, false},
    {722, kHighestRelease, true, true},
};
const std::size_t kReleaseSwitchTableSize =
    sizeof kReleaseSwitchTable / sizeof kReleaseSwitchTable[0];

namespace {

// Labels whose releases cannot sample statit in stutter mode.
constexpr const char* kSingleStatitLabels[] = {"VALDOS7.0", "VALDOS7.0.2", "VALDOS"};

int unrecognised(const CommandSink& sink, const std::string& text) {
  progress(sink, "Unknown version.  Using default command set\n" + text);
  return 0;
}

}  // namespace

int parse_release_number(const CommandSink& sink, const std::string& text, bool forced) {
  for (std::size_t i = 0; i < kReleaseCodenameCount; ++i) {
    if (text.find(kReleaseCodenames[i].word) != std::string::npos) {
      return kReleaseCodenames[i].number;
    }
  }
  const std::string marker = forced ? "VALDOS" : "Release";
  std::size_t found = text.find(marker);
  if (found == std::string::npos) return unrecognised(sink, text);

  long long major = 0;
  long long minor = 0;
  long long patch = 0;
  std::size_t end = 0;
  if (!read_c_literal(text, found + marker.size(), &major, &end)) return unrecognised(sink, text);
  if (end >= text.size() || text[end] != '.') return unrecognised(sink, text);
  // Minor and patch read like C integers: no digits reads as 0, and the
  // patch is optional.
  std::size_t after_dot = end + 1;
  if (!read_c_literal(text, after_dot, &minor, &end)) {
    minor = 0;
    end = after_dot;
  }
  if (end < text.size() && text[end] == '.' && !read_c_literal(text, end + 1, &patch, &end)) {
    patch = 0;
  }
  long long number = major * 100 + minor * 10 + patch;
  if (number < kLowestRelease || number > kHighestRelease) return unrecognised(sink, text);
  return static_cast<int>(number);
}

std::string release_label_for(int number) {
  std::string label = "VALDOS";
  for (std::size_t i = 0; i < kReleaseTableSize; ++i) {
    // The last row that fits wins, which relies on the table's ascending order: 715 passes 713 but
    // not 720 and gets VALDOS7.1.3.
    if (kReleaseTable[i].lowest <= number) label = kReleaseTable[i].label;
  }
  return label;
}

const ReleaseSwitchRow& release_switches_for(int number) {
  for (std::size_t i = 0; i < kReleaseSwitchTableSize; ++i) {
    const ReleaseSwitchRow& row = kReleaseSwitchTable[i];
    if (number >= row.first && number <= row.last) return row;
  }
  return kReleaseSwitchTable[0];
}

StatitMode statit_mode_for(const std::string& label, const RunSettings& run) {
  for (const char* single : kSingleStatitLabels) {
    if (label == single) {
      long long minutes = (static_cast<long long>(run.time) + run.iter_interval) * run.iterations;
      return minutes <= kLongRunMinutes ? StatitMode::one_report : StatitMode::none;
    }
  }
  return StatitMode::stutter;
}

MaybeEnd identify_release(const CommandSink& sink, ControllerRecord& record,
                          const RunSettings& run) {
  const char* name = record.name.c_str();
  record.release_label = "VALDOS";
  int number = 0;
  if (!run.forced_os.empty()) {
    record.release_label = run.forced_os.substr(0, limits::kReleaseLabel);
    number = parse_release_number(sink, run.forced_os, true);
  } else {
    std::string first_line;
    Capture version = capture_output(sink, record, "version");
    if (version.end) return version.end;
    if (!read_capture_line(version.stream, &first_line)) first_line.clear();
    close_capture(version.stream);
    number = parse_release_number(sink, first_line, false);
    if (number != 0) record.release_label = release_label_for(number);
    report(sink, format("FILEROS,\t%s,\t%s\n", name, record.release_label.c_str()));
  }
  trace(sink, format("VALDOS on %s mapped to %s", name, record.release_label.c_str()));

  const ReleaseSwitchRow& switches = release_switches_for(number);
  if (switches.stats_enabled) {
    trace(sink, "Enabling stats data collection on", record.name);
    record.stats_enabled = true;
  }
  if (switches.all_objects) {
    log_error(sink, format("Disabling frequent VKX exclusion list rebuilding on: %s", name));
    trace(sink, "Disabling frequent VKX exclusion list rebuilding on", record.name);
    record.vkx_rebuild = false;
    log_error(sink, format("Enable collection of all stats data on: %s", name));
    trace(sink, "Enable collection of all stats data on", record.name);
    record.legacy_mode = false;
  } else {
    log_error(sink, format("Enable selective stats objects (legacy_mode) on: %s", name));
    trace(sink, "Enable selective stats objects (legacy_mode) on", record.name);
    record.legacy_mode = true;
  }

  record.statit_mode = statit_mode_for(record.release_label, run);
  if (record.statit_mode == StatitMode::none) {
    std::string notice = format("Long orvex requested; disabling statit on %s", name);
    progress(sink, notice + "\n");
    log_error(sink, notice);
  }
  return std::nullopt;
}

}  // namespace orvex
