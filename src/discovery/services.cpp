#include "discovery/services.h"

#include "core/output.h"
#include "discovery/safe_names.h"
#include "exec/capture.h"
#include "orvex/limits.h"

namespace orvex {

// Columns: service name in the license output, licence count it adds to.
// zenthary and hv each have two names; a line naming both counts twice.
const LicenceRow kLicenceTable[] = {
    {"cifs", &LicenceCounts::cifs},
    {"fcp", &LicenceCounts::fcp},
    {"dafs", &LicenceCounts::dafs},
    {"iscsi", &LicenceCounts::iscsi},
    {"fennmark", &LicenceCounts::fennmark},
    {"zenthary", &LicenceCounts::zenthary},
    {"tanvel", &LicenceCounts::zenthary},
    {"hv_valdos_pri", &LicenceCounts::hv},
    {"hv_valdos_sec", &LicenceCounts::hv},
    {"cob_brel", &LicenceCounts::cob_brel},
    {"a_sis", &LicenceCounts::a_sis},
    {"cluster", &LicenceCounts::cluster},
};
const std::size_t kLicenceTableSize = sizeof kLicenceTable / sizeof kLicenceTable[0];

namespace {

// The -M word under which only nfs is looked for.
constexpr const char* kNfsOnlyWord = "NFS";

void store_counts(ControllerRecord& record, const LicenceCounts& counts) {
  // The cast picks out the LicenceCounts part of the record, so the assignment replaces the counts
  // and leaves the record's other fields alone.
  static_cast<LicenceCounts&>(record) = counts;
}

// Empty pieces are kept and a line without a dot gives one piece, so positions stay fixed:
// "options.vols.vol1.fennmarked=off" gives four pieces with "vol1" at index 2.
std::vector<std::string> split_at_dots(const std::string& line) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = line.find('.', start);
    if (dot == std::string::npos) {
      pieces.push_back(line.substr(start));
      return pieces;
    }
    pieces.push_back(line.substr(start, dot - start));
    start = dot + 1;
  }
}

MaybeEnd rebuild_if_wanted(const CommandSink& sink, ControllerRecord& record,
                           const ServiceFlags& flags) {
  if (flags.fennmark != 0 && record.vkx_rebuild) return rebuild_safe_volume_list(sink, record);
  return std::nullopt;
}

}  // namespace

int has_licence(const CommandSink& sink, const std::string& name, const std::string& line) {
  if (line.find(name) == std::string::npos || line.find("not") != std::string::npos) return 0;
  trace(sink, "Found license", name);
  return 1;
}

LicenceCounts count_licences(const CommandSink& sink, const std::vector<std::string>& lines,
                             bool nfs_word_only) {
  LicenceCounts counts;
  for (const std::string& line : lines) {
    counts.nfs += has_licence(sink, "nfs", line);
    if (nfs_word_only) continue;
    for (std::size_t i = 0; i < kLicenceTableSize; ++i) {
      counts.*kLicenceTable[i].count += has_licence(sink, kLicenceTable[i].service, line);
    }
  }
  return counts;
}

bool no_protocol_found(const LicenceCounts& counts) {
  return counts.nfs == 0 && counts.cifs == 0 && counts.fcp == 0 && counts.iscsi == 0;
}

void assume_all_services(LicenceCounts& counts) {
  // Only the main services are assumed; the optional ones stay as detected.
  counts.hv = 1;
  counts.fennmark = 1;
  counts.iscsi = 1;
  counts.dafs = 1;
  counts.fcp = 1;
  counts.cifs = 1;
  counts.nfs = 1;
  counts.cob_brel = 1;
}

// A line counts when it ends in "1" and a line end; the CR of a CR LF end
// is not part of the line.
int processors_from_sysconfig(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // Captured lines keep their newline; a piece without one may be an over-long line cut short,
    // whose last digit proves nothing.
    if (line.empty() || line.back() != '\n') continue;
    std::string text = line.substr(0, line.size() - 1);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find("Processors") != std::string::npos && !text.empty() && text.back() == '1') {
      return 1;
    }
  }
  // 2 means only that no line showed one processor: "Processors: 8" and empty output both give it.
  return 2;
}

std::vector<std::string> safe_volumes_from_registry(const std::vector<std::string>& lines) {
  std::vector<std::string> volumes;
  for (const std::string& line : lines) {
    if (line.find("fennmarked=off") == std::string::npos) continue;
    std::vector<std::string> pieces = split_at_dots(line);
    if (pieces.size() < 3) continue;
    std::string name = clean_name(pieces[2]);
    // Names are tested before they are added, so a rejected one takes no place under the limit.
    if (!is_safe_name(name, limits::kVolumeName)) continue;
    if (!append_within_limit(volumes, name, limits::kSafeVolumes)) break;
  }
  return volumes;
}

MaybeEnd detect_services(const CommandSink& sink, ControllerRecord& record, const RunSettings& run,
                         ServiceFlags& flags) {
  if (record.services_detected) {
    load_service_flags(record, flags);
    return rebuild_if_wanted(sink, record, flags);
  }
  store_counts(record, LicenceCounts{});
  record.nfs_only = false;
  if (run.pretend) return std::nullopt;

  bool nfs_word_only = run.restricted_mode_word == kNfsOnlyWord;
  CaptureLines licences = capture_lines(sink, record, "license");
  if (licences.end) return licences.end;
  LicenceCounts counts = count_licences(sink, licences.lines, nfs_word_only);
  if (nfs_word_only && counts.nfs != 0) record.nfs_only = true;
  if (no_protocol_found(counts)) {
    progress(sink, "Failed to detect licensed services. Attempting all services.\n");
    assume_all_services(counts);
  }
  store_counts(record, counts);

  CaptureLines sysconfig = capture_lines(sink, record, "sysconfig");
  if (sysconfig.end) return sysconfig.end;
  record.processors = processors_from_sysconfig(sysconfig.lines);
  record.services_detected = true;
  load_service_flags(record, flags);
  return rebuild_if_wanted(sink, record, flags);
}

void load_service_flags(const ControllerRecord& record, ServiceFlags& flags) {
  static_cast<LicenceCounts&>(flags) = record;
  flags.nfs_only = record.nfs_only;
  flags.processors = record.processors;
  flags.legacy_mode = record.legacy_mode;
}

MaybeEnd rebuild_safe_volume_list(const CommandSink& sink, ControllerRecord& record) {
  trace(sink, "Rebuilding vkx exclusion list on", record.name);
  CaptureLines registry = capture_lines(sink, record, "registry walk options.vols");
  if (registry.end) return registry.end;
  record.safe_volumes = safe_volumes_from_registry(registry.lines);
  trace(sink, "--- Safe volume list ---");
  for (const std::string& volume : record.safe_volumes) trace(sink, volume);
  return std::nullopt;
}

}  // namespace orvex
