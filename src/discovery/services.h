// Licensed services, processors and the safe volume list of a controller,
// and the current service flags that the catalogues read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/licence_counts.h"
#include "orvex/run_settings.h"
#include "orvex/service_flags.h"

namespace orvex {

// One service name searched in every license line, and the count it adds to.
struct LicenceRow {
  const char* service;            // case-sensitive substring of the line
  int LicenceCounts::*count;      // the count a matching line adds 1 to
};
// Every service but nfs, in the order the lines are tested.
extern const LicenceRow kLicenceTable[];
extern const std::size_t kLicenceTableSize;

// 1 when the line names the service and holds no "not" anywhere, else 0;
// traces "Found license" with the name.
int has_licence(const CommandSink& sink, const std::string& name, const std::string& line);

// Counts the license output; nfs_word_only (-M NFS) tests nfs alone.
LicenceCounts count_licences(const CommandSink& sink, const std::vector<std::string>& lines,
                             bool nfs_word_only);

// True when none of nfs, cifs, fcp and iscsi was found.
bool no_protocol_found(const LicenceCounts& counts);

// Switches on every main service, for when detection found no protocol.
void assume_all_services(LicenceCounts& counts);

// 1 when a sysconfig line holds "Processors" and ends in the digit 1, else 2.
int processors_from_sysconfig(const std::vector<std::string>& lines);

// The volume names of options.vols.NAME.fennmarked=off lines, at most
// limits::kSafeVolumes of them; unsafe names are left out.
std::vector<std::string> safe_volumes_from_registry(const std::vector<std::string>& lines);

// Detects the controller's services once (never in pretend mode), then loads
// them into the service flags and rebuilds the safe volume list when the
// controller asks for it.
MaybeEnd detect_services(const CommandSink& sink, ControllerRecord& record, const RunSettings& run,
                         ServiceFlags& flags);

// Copies the controller's services and modes into the flags.
void load_service_flags(const ControllerRecord& record, ServiceFlags& flags);

// Reads the controller's safe volume list afresh.
MaybeEnd rebuild_safe_volume_list(const CommandSink& sink, ControllerRecord& record);

}  // namespace orvex
