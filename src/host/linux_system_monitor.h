// The Linux host's system monitor: processor time, interrupts and context
// switches from /proc/stat, with the run queue, memory available and the
// pressure stall shares that Linux adds, in the Windows monitor's file form.
// Columns whose source the host lacks are left out, never shown as 0.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "background/worker.h"
#include "host/procfs.h"
#include "platform/platform.h"

namespace orvex {

// What one column is computed from: one file, read once a sample. The
// monitor counts the sources up to pressure_memory: keep it last.
enum class SystemSource { stat, meminfo, pressure_cpu, pressure_io, pressure_memory };

// One parsed reading of a source, when it was taken.
struct SystemReading {
  long long at_ms = 0;
  ProcStat stat;                           // for stat
  std::optional<unsigned long long> figure;  // for the others
};

struct LinuxSystemColumn {
  const char* heading;  // in the Windows table's width; Windows' own where the meaning is
  const char* source_text;  // the legend's
  SystemSource source;
  bool (*present)(const SystemReading& baseline);
  // The cell for the interval; nothing when a counter went down or the
  // interval holds no time.
  std::optional<long long> (*cell)(const SystemReading& before, const SystemReading& now);
};

extern const std::vector<LinuxSystemColumn> kLinuxSystemTable;

// The file a source is read from.
const char* system_source_path(SystemSource source);

// Samples the run's count of rows at its interval, as run_system_monitor
// does; an unreadable /proc/stat leaves no table.
void run_linux_system_monitor(BackgroundWorker& worker, Platform& system);

}  // namespace orvex
