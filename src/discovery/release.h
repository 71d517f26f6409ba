// Release identification: the release number and label of a controller and
// the stats switches that follow from them.
#pragma once

#include <cstddef>
#include <string>

#include "core/run_end.h"
#include "discovery/release_table.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/run_settings.h"

namespace orvex {

// Release numbers are major * 100 + minor * 10 + patch; 0 means unrecognised.
constexpr int kLowestRelease = 600;
constexpr int kHighestRelease = 800;
// Runs longer than this many minutes get no statit on the old releases.
constexpr long long kLongRunMinutes = 1000;


// A codename that gives the release number directly; tested in table order.
struct ReleaseCodename {
  const char* word;    // found anywhere in the version text
  int number;          // release number it stands for
};
extern const ReleaseCodename kReleaseCodenames[];
extern const std::size_t kReleaseCodenameCount;

// The stats switches of a range of release numbers.
struct ReleaseSwitchRow {
  int first;           // first release number of the range
  int last;            // last release number of the range, inclusive
  bool stats_enabled;  // the release can deliver stats data
  bool all_objects;    // all-objects stats mode, no frequent VKX rebuilds
};
extern const ReleaseSwitchRow kReleaseSwitchTable[];
extern const std::size_t kReleaseSwitchTableSize;

// The release number of a version text (forced: a -O value, read behind
// "VALDOS"; otherwise read behind "Release"), or 0 with the "Unknown
// version" notice on standard error unless quiet.
int parse_release_number(const CommandSink& sink, const std::string& text, bool forced);

// The label of the greatest table row not above the number; "VALDOS" below it.
std::string release_label_for(int number);

// The switch row whose range holds the number; the first row when none does.
const ReleaseSwitchRow& release_switches_for(int number);

// One report, or none for long runs, for the labels that cannot run stutter
// statit; stutter for every other.
StatitMode statit_mode_for(const std::string& label, const RunSettings& run);

// Sets release_label and the stats switches of the record and prints its
// FILEROS line unless the release was forced.
MaybeEnd identify_release(const CommandSink& sink, ControllerRecord& record,
                          const RunSettings& run);

}  // namespace orvex
