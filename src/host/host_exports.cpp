#include "host/host_exports.h"

#include "core/shell_dialect.h"
#include "exec/controller_names.h"
#include "exec/process_runner.h"
#include "orvex/process_state.h"

namespace orvex {

// The queue depth of Emulex adapters is not exported: its registry name is a
// value, not a key, so no host ever produces that file.
//
// file               runner                    subject
const std::vector<HostExportRow> kHostExportTable = {
    {"TCP_Params.reg", ExportRunner::shell,
     "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"},
    {"msinfo_1.out", ExportRunner::run_process, "+SystemSummary-all"},
    {"msinfo_2.out", ExportRunner::run_process, "+ComponentsStorage-all"},
};

std::string host_file_path(const std::string& host, const std::string& file) {
  return process_state().temp_dir + controller_folder_name(host) + dialect().separator() + file;
}

std::vector<HostExport> host_exports(const RunSettings& run, const std::string& host) {
  std::vector<HostExport> exports;
  for (const HostExportRow& row : kHostExportTable) {
    HostExport file{host_file_path(host, row.file), row.runner, ""};
    if (row.runner == ExportRunner::shell) {
      file.command = "regedit /E \"" + file.path + "\" \"" + row.subject + "\"";
    } else {
      // The outer quotes go to cmd, which strips them and keeps the inner
      // ones: a tool path with blanks stays one word.
      file.command = "cmd /C \"start \"msinfo\" /wait \"" + run.msinfo_path + "\" /report \"" +
                     file.path + "\" /categories " + row.subject + "\"";
    }
    exports.push_back(std::move(file));
  }
  return exports;
}

MaybeEnd write_host_export(const CommandSink& sink, const HostExport& file) {
  if (file.runner == ExportRunner::shell) {
    shell(sink, file.command);
    return std::nullopt;
  }
  return run_end_after(run_process(sink, file.command));
}

}  // namespace orvex
