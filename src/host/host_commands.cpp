#include "host/host_commands.h"

#include "background/background_workers.h"
#include "exec/command_forms.h"
#include "exec/working_files.h"
#include "host/host_monitors.h"
#include "orvex/process_state.h"

namespace orvex {

// phase                 kind      commands, in order
const std::vector<HostCommandGroup> kHostCommandTable = {
    {HostPhase::prestats, "CONFIG", {"ipconfig /all", "arp -a", "netstat -rn", "driverquery", "ver"}},
    {HostPhase::prestats, "PERF", {"nbtstat -n", "netstat -es", "nbtstat -r"}},
    {HostPhase::poststats, "CONFIG", {}},
    {HostPhase::poststats, "PERF", {"nbtstat -n", "netstat -es", "nbtstat -r"}},
};

// The same sections on a Linux host, each command one tool that a user
// without root may run. Network first as on Windows, then the kernel and
// its modules, then the block devices and what is mounted on them; the
// counters (links, the kernel's protocol counters, each mount's NFS calls)
// are read on both sides of the sampling period.
//
// phase                 kind      commands, in order
const std::vector<HostCommandGroup> kLinuxHostCommandTable = {
    {HostPhase::prestats, "CONFIG",
     {"ip -d addr", "ip neigh", "ip route", "ip -6 route", "lsmod", "uname -a",
      "cat /etc/os-release", "cat /proc/cmdline", "lsblk", "lsblk -t", "lsblk -S", "findmnt -l"}},
    {HostPhase::prestats, "PERF", {"ip -s -s link", "nstat -asz", "cat /proc/self/mountstats"}},
    {HostPhase::poststats, "CONFIG", {}},
    {HostPhase::poststats, "PERF", {"ip -s -s link", "nstat -asz", "cat /proc/self/mountstats"}},
};

const HostTables kWindowsHostTables = {kHostCommandTable, kHostExportTable, kHostMonitors};
const HostTables kLinuxHostTables = {kLinuxHostCommandTable, kLinuxHostExportTable,
                                     kLinuxHostMonitors};

const HostTables& host_tables(HostKind kind) {
  return kind == HostKind::linux_host ? kLinuxHostTables : kWindowsHostTables;
}

std::string host_section_label(const HostCommandGroup& group, const std::string& host) {
  return std::string(group.kind) + " " + host +
         (group.phase == HostPhase::prestats ? " PRESTATS" : " POSTSTATS");
}

namespace {

// Anything but "CONFIG" counts as PERF here, so a new kind in the table would need its own case.
bool group_runs(const HostCommandGroup& group, const RunSettings& run) {
  return std::string(group.kind) == "CONFIG" ? !run.perf_only : !run.config_only;
}

MaybeEnd run_host_phase(CommandSink& sink, HostPhase phase, const RunSettings& run,
                        const std::string& host, const HostTables& tables) {
  for (const HostCommandGroup& group : tables.commands) {
    if (group.phase != phase || !group_runs(group, run)) continue;
    sink.set_section_label(host_section_label(group, host));
    for (const char* command : group.commands) {
      if (MaybeEnd end = run_end_after(run_host_command(sink, HostCommand{command, command}))) {
        return end;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

MaybeEnd run_host_prestats(CommandSink& sink, const RunSettings& run, const std::string& host,
                           const HostTables& tables) {
  return run_host_phase(sink, HostPhase::prestats, run, host, tables);
}

MaybeEnd run_host_poststats(CommandSink& sink, const RunSettings& run, const std::string& host,
                            const HostTables& tables) {
  return run_host_phase(sink, HostPhase::poststats, run, host, tables);
}

MaybeEnd start_host_background(const CommandSink& sink, const RunSettings& run,
                               const std::string& host, const HostTables& tables) {
  if (run.pretend) return std::nullopt;
  std::vector<HostExport> exports;
  if (!run.perf_only) exports = host_exports(sink, tables.exports, run, host);
  // Listed first so that the report keeps the files in this order, while the
  // monitors start before the exports, which can take minutes: their rows
  // then cover the whole period.
  for (const HostExport& file : exports) add_temp_file(file.path);
  if (!run.config_only) {
    for (const HostMonitor& monitor : tables.monitors) {
      if (MaybeEnd end = start_host_monitor(sink, monitor, run)) return end;
    }
  }
  for (const HostExport& file : exports) {
    if (MaybeEnd end = write_host_export(sink, file)) return end;
  }
  return std::nullopt;
}

}  // namespace orvex
