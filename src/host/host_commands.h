// The host's own configuration and counter commands in the prestats and
// poststats phases, and the start of its exports and monitors.
#pragma once

#include <string>
#include <vector>

#include "core/run_end.h"
#include "host/host_exports.h"
#include "host/host_monitors.h"
#include "orvex/command_sink.h"
#include "orvex/run_settings.h"

namespace orvex {

enum class HostPhase { prestats, poststats };

// One group of host commands: the section it opens and the commands run in it.
struct HostCommandGroup {
  HostPhase phase;
  const char* kind;                    // "CONFIG" (skipped with -p) or "PERF" (skipped with -c)
  std::vector<const char*> commands;   // none: the group only sets its label
};

extern const std::vector<HostCommandGroup> kHostCommandTable;
extern const std::vector<HostCommandGroup> kLinuxHostCommandTable;

// What one kind of host is asked: its commands by phase, its exports and
// its monitors.
struct HostTables {
  const std::vector<HostCommandGroup>& commands;
  const std::vector<HostExportRow>& exports;
  const std::vector<HostMonitor>& monitors;
};

extern const HostTables kWindowsHostTables;
extern const HostTables kLinuxHostTables;

const HostTables& host_tables(HostKind kind);

// "<kind> <host> PRESTATS" or "... POSTSTATS".
std::string host_section_label(const HostCommandGroup& group, const std::string& host);

// Runs the phase's groups of the tables that the run's modes allow, each
// under its label. The poststats label stays set for the host's files typed
// next. The end of the run only when a timed-out command could not be killed.
MaybeEnd run_host_prestats(CommandSink& sink, const RunSettings& run, const std::string& host,
                           const HostTables& tables);
MaybeEnd run_host_poststats(CommandSink& sink, const RunSettings& run, const std::string& host,
                            const HostTables& tables);

// Lists the host's export files, starts its monitors, then writes the
// exports; nothing in pretend mode. The end of the run when a worker cannot
// start or a timed-out export could not be killed.
MaybeEnd start_host_background(const CommandSink& sink, const RunSettings& run,
                               const std::string& host, const HostTables& tables);

}  // namespace orvex
