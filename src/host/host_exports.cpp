#include "host/host_exports.h"

#include "core/shell_dialect.h"
#include "exec/command_lines.h"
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

// Multipath's own listing is left out: only root may run it. The block
// devices' tree among the host's commands shows each map and its paths.
//
// file                    runner                     subject
const std::vector<HostExportRow> kLinuxHostExportTable = {
    {"sysinfo_sysctl.out", ExportRunner::tool_output, "sysctl net vm"},
    {"sysinfo_cpu.out", ExportRunner::tool_output, "lscpu"},
    {"sysinfo_memory.out", ExportRunner::tool_output, "cat /proc/meminfo"},
    {"sysinfo_iscsi.out", ExportRunner::tool_output, "iscsiadm -m session -P 3"},
    {"sysinfo_nfs.out", ExportRunner::tool_output, "nfsstat -m"},
};

namespace {

// sysctl, iscsiadm and nfsstat live in the administrators' folders, which a
// user's search path on Debian leaves out though the tools need no root.
// The user's own path is searched first.
constexpr char kAdminToolSearch[] = "env PATH=\"$PATH:/usr/sbin:/sbin\" ";

}  // namespace

std::string host_file_path(const std::string& host, const std::string& file) {
  return process_state().temp_dir + controller_folder_name(host) + dialect().separator() + file;
}

std::vector<HostExport> host_exports(const CommandSink& sink,
                                     const std::vector<HostExportRow>& rows, const RunSettings& run,
                                     const std::string& host) {
  std::vector<HostExport> exports;
  for (const HostExportRow& row : rows) {
    HostExport file{host_file_path(host, row.file), row.runner, ""};
    switch (row.runner) {
      case ExportRunner::shell:
        file.command = "regedit /E \"" + file.path + "\" \"" + row.subject + "\"";
        break;
      case ExportRunner::run_process:
        // The outer quotes go to cmd, which strips them and keeps the inner
        // ones: a tool path with blanks stays one word.
        file.command = "cmd /C \"start \"msinfo\" /wait \"" + run.msinfo_path + "\" /report \"" +
                       file.path + "\" /categories " + row.subject + "\"";
        break;
      case ExportRunner::tool_output:
        file.command = host_foreground_line(
            kAdminToolSearch + std::string(row.subject) + " > " + dialect().quoted(file.path),
            sink.error_log());
        break;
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
