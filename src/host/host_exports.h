// The host's exports into its temp folder: registry branches and the system
// information tool's reports.
#pragma once

#include <string>
#include <vector>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/run_settings.h"

namespace orvex {

enum class ExportRunner {
  shell,        // regedit of the subject key, waited for without limit
  run_process,  // the system information tool on the subject categories, under the time-out
};

struct HostExportRow {
  const char* file;
  ExportRunner runner;
  const char* subject;  // the registry key, or the tool's categories
};

extern const std::vector<HostExportRow> kHostExportTable;

// One export ready to run: its file and whole command line.
struct HostExport {
  std::string path;
  ExportRunner runner;
  std::string command;
};

// "<temp directory><host>\<file>".
std::string host_file_path(const std::string& host, const std::string& file);

// The exports of the table in order, for the host's folder.
std::vector<HostExport> host_exports(const RunSettings& run, const std::string& host);

// Runs one export and waits for it; the end of the run only when a timed-out
// tool could not be killed.
MaybeEnd write_host_export(const CommandSink& sink, const HostExport& file);

}  // namespace orvex
