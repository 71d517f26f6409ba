#include "discovery/release.h"

#include <cstdio>

#include "exec/capture.h"
#include "exec/error_log.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"
#include "run/output.h"

namespace orvex {

// Columns: lowest release number, label. Ordered by lowest number.
const ReleaseRow kReleaseTable[] = {
    {650, "VALDOS6.5"},   {656, "VALDOS6.5.6"}, {700, "VALDOS7.0"},   {701, "VALDOS7.0.1"},
    {702, "VALDOS7.0.2"}, {703, "VALDOS7.0.3"}, {704, "VALDOS7.0.4"}, {705, "VALDOS7.0.5"},
    {706, "VALDOS7.0.6"}, {707, "VALDOS7.0.7"}, {710, "VALDOS7.1"},   {711, "VALDOS7.1.1"},
    {712, "VALDOS7.1.2"}, {713, "VALDOS7.1.3"}, {720, "VALDOS7.2"},   {721, "VALDOS7.2.1"},
    {722, "VALDOS7.2.2"}, {723, "VALDOS7.2.3"}, {730, "VALDOS7.3"},
};
const std::size_t kReleaseTableSize = sizeof kReleaseTable / sizeof kReleaseTable[0];

// Columns: codename, release number. The first match in this order wins.
const ReleaseCodename kReleaseCodenames[] = {
    {"feldrake", 730}, {"marrowind", 723}, {"quisset", 712}, {"tovarnet", 706}, {"brellik", 656},
};
const std::size_t kReleaseCodenameCount = sizeof kReleaseCodenames / sizeof kReleaseCodenames[0];

// Columns: first number, last number, stats_enabled, all_objects.
// The first row also stands for every number no row holds.
const ReleaseSwitchRow kReleaseSwitchTable[] = {
    {0, 704, 0, 0},
    {705, 705, 1, 0},
    {706, 709, 1, 1},
    {710, 712, 1, 0},
    {713, 719, 1, 1},
    {720, 721, 1, 0},
    {722, kHighestRelease, 1, 1},
};
const std::size_t kReleaseSwitchTableSize =
    sizeof kReleaseSwitchTable / sizeof kReleaseSwitchTable[0];

namespace {

// Labels whose releases cannot sample statit in stutter mode.
constexpr const char* kSingleStatitLabels[] = {"VALDOS7.0", "VALDOS7.0.2", "VALDOS"};

// Keeps products of absurdly long digit strings within long long.
constexpr long long kLiteralBound = 1000000000000LL;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Reads an integer the way C reads a literal: blanks, a sign, then decimal,
// octal after a leading 0, or hexadecimal after 0x. *end is where reading
// stopped; false when there was no digit.
bool read_literal(const std::string& text, std::size_t at, long long* value, std::size_t* end) {
  std::size_t p = at;
  while (p < text.size() && is_space(text[p])) ++p;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  int base = 10;
  if (p < text.size() && text[p] == '0') {
    bool hex_prefix = p + 2 < text.size() && (text[p + 1] == 'x' || text[p + 1] == 'X') &&
                      digit_value(text[p + 2]) < 16;
    if (hex_prefix) {
      base = 16;
      p += 2;
    } else {
      base = 8;
    }
  }
  std::size_t digits = p;
  long long result = 0;
  while (p < text.size() && digit_value(text[p]) < base) {
    result = result * base + digit_value(text[p]);
    if (result > kLiteralBound) result = kLiteralBound;
    ++p;
  }
  if (p == digits) return false;
  *value = negative ? -result : result;
  *end = p;
  return true;
}

int unrecognised(const std::string& text) {
  progress("Unknown version.  Using default command set\n" + text);
  return 0;
}

}  // namespace

int parse_release_number(const std::string& text, bool forced) {
  for (std::size_t i = 0; i < kReleaseCodenameCount; ++i) {
    if (text.find(kReleaseCodenames[i].word) != std::string::npos) {
      return kReleaseCodenames[i].number;
    }
  }
  const std::string marker = forced ? "VALDOS" : "Release";
  std::size_t found = text.find(marker);
  if (found == std::string::npos) return unrecognised(text);

  long long major = 0;
  long long minor = 0;
  long long patch = 0;
  std::size_t end = 0;
  if (!read_literal(text, found + marker.size(), &major, &end)) return unrecognised(text);
  if (end >= text.size() || text[end] != '.') return unrecognised(text);
  if (!read_literal(text, end + 1, &minor, &end)) return unrecognised(text);
  // The patch is optional, and a "." without digits behind it reads as patch 0.
  if (end < text.size() && text[end] == '.' && !read_literal(text, end + 1, &patch, &end)) {
    patch = 0;
  }
  long long number = major * 100 + minor * 10 + patch;
  if (number < kLowestRelease || number > kHighestRelease) return unrecognised(text);
  return static_cast<int>(number);
}

std::string release_label_for(int number) {
  std::string label = "VALDOS";
  for (std::size_t i = 0; i < kReleaseTableSize; ++i) {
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

int statit_mode_for(const std::string& label, const RunSettings& run) {
  for (const char* single : kSingleStatitLabels) {
    if (label == single) {
      long long minutes = (static_cast<long long>(run.time) + run.iter_interval) * run.iterations;
      return minutes <= kLongRunMinutes ? 1 : 2;
    }
  }
  return 0;
}

void identify_release(ControllerRecord& record) {
  const RunSettings& run = settings();
  const char* name = record.name.c_str();
  record.release_label = "VALDOS";
  int number = 0;
  if (!run.forced_os.empty()) {
    record.release_label = run.forced_os.substr(0, limits::kReleaseLabel);
    number = parse_release_number(run.forced_os, true);
  } else {
    std::string first_line;
    std::FILE* version = capture_output("version");
    if (!read_capture_line(version, &first_line)) first_line.clear();
    close_capture(version);
    number = parse_release_number(first_line, false);
    if (number != 0) record.release_label = release_label_for(number);
    report(format("FILEROS,\t%s,\t%s\n", name, record.release_label.c_str()));
  }
  trace(format("VALDOS on %s mapped to %s", name, record.release_label.c_str()));

  const ReleaseSwitchRow& switches = release_switches_for(number);
  if (switches.stats_enabled) {
    trace("Enabling stats data collection on", record.name);
    record.stats_enabled = 1;
  }
  if (switches.all_objects) {
    log_error(format("Disabling frequent VKX exclusion list rebuilding on: %s", name));
    trace("Disabling frequent VKX exclusion list rebuilding on", record.name);
    record.vkx_rebuild = 0;
    log_error(format("Enable collection of all stats data on: %s", name));
    trace("Enable collection of all stats data on", record.name);
    record.legacy_mode = 0;
  } else {
    log_error(format("Enable selective stats objects (legacy_mode) on: %s", name));
    trace("Enable selective stats objects (legacy_mode) on", record.name);
    record.legacy_mode = 1;
  }

  record.statit_mode = statit_mode_for(record.release_label, run);
  if (record.statit_mode == 2) {
    std::string notice = format("Long orvex requested; disabling statit on %s", name);
    progress(notice + "\n");
    log_error(notice);
  }
}

}  // namespace orvex
