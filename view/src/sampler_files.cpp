/*
 * Looks up how a worker file is to be read from its name alone, in a fixed table of prefixes and
 * suffixes. Whole names are tried over the full table first, then the looser per-instance and
 * suffix-only rows, and last a generic row. The rows are constants, so the returned reference
 * stays valid for the whole run.
 */
#include "sampler_files.h"

#include <iterator>

#include "text.h"

namespace orvex_view {
namespace {

// prefix, suffix: the file name; table: plotted; interval: how rows map to
// time; reason: shown for files kept as text. First match wins.
const SamplerFile kFiles[] = {
    {"sysstat_1sec", ".out", true, Interval::kOneSecond, ""},
    {"sysstatM", ".out", true, Interval::kSetting, ""},
    {"sysstat", ".out", true, Interval::kSetting, ""},
    {"protocol_stats", ".out", true, Interval::kSetting, ""},
    {"lun_stats", ".out", true, Interval::kSetting, ""},
    {"vifstat_", ".out", true, Interval::kOneSecond, ""},
    {"system_perfmon", ".out", true, Interval::kRowOffsets, ""},
    {"ldisk_perfmon", ".out", true, Interval::kRowOffsets, ""},
    {"statit", ".out", false, Interval::kDerived, "statit reports: text, not a table"},
    {"stats", ".out", false, Interval::kDerived, "counter dump of the stats instance: one snapshot"},
    {"msinfo_", ".out", false, Interval::kDerived, "system information export: text"},
    {"sysinfo_", ".out", false, Interval::kDerived, "system information export: text"},
    {"", ".reg", false, Interval::kDerived, "registry export: text"},
};

// A name that fits no row is still read as a table, with its interval derived.
const SamplerFile kUnknown = {"", "", true, Interval::kDerived, ""};

}  // namespace

const SamplerFile& sampler_file(const std::string& name) {
  for (const SamplerFile& f : kFiles) {
    // The length must add up too, so "sysstat_old.out" is not taken for "sysstat" and ends at the
    // generic row.
    if (starts_with(name, f.prefix) && ends_with(name, f.suffix) &&
        name.size() == std::char_traits<char>::length(f.prefix) + std::char_traits<char>::length(f.suffix)) {
      return f;
    }
  }
  for (const SamplerFile& f : kFiles) {
    // Files named per instance ("vifstat_vif1.out").
    if (ends_with(f.prefix, "_") && starts_with(name, f.prefix) && ends_with(name, f.suffix)) return f;
    // A row without a prefix goes by its suffix alone: "host.reg" is found here.
    if (*f.prefix == '\0' && ends_with(name, f.suffix)) return f;
  }
  return kUnknown;
}

}  // namespace orvex_view
