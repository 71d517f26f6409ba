// The host's exports into its temp folder: on Windows registry branches and
// the system information tool's reports, on Linux the output of its tools.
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
  tool_output,  // the subject, a tool's line: its output is the file, its errors go to the
                // error log; under the time-out
};

struct HostExportRow {
  const char* file;
  ExportRunner runner;
  const char* subject;  // the registry key, the tool's categories, or the tool's line
};

extern const std::vector<HostExportRow> kHostExportTable;
extern const std::vector<HostExportRow> kLinuxHostExportTable;

// One export ready to run: its file and whole command line.
struct HostExport {
  std::string path;
  ExportRunner runner;
  std::string command;
};

// "<temp directory><host>\<file>".
std::string host_file_path(const std::string& host, const std::string& file);

// The exports of the rows in order, for the host's folder; a tool's errors
// go to the sink's error log.
std::vector<HostExport> host_exports(const CommandSink& sink,
                                     const std::vector<HostExportRow>& rows, const RunSettings& run,
                                     const std::string& host);

// Runs one export and waits for it; the end of the run only when a timed-out
// tool could not be killed.
MaybeEnd write_host_export(const CommandSink& sink, const HostExport& file);

}  // namespace orvex
