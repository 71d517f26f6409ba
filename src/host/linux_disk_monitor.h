// The Linux host's disk monitor: one row per mounted file system whose
// device /proc/diskstats counts, its mount point as the instance, in the
// Windows logical disk monitor's file form and, where the meaning is the
// same, its headings. diskstats counts 512-byte sectors whatever the device.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "background/worker.h"
#include "host/monitor_lines.h"
#include "host/procfs.h"
#include "platform/platform.h"

namespace orvex {

// One device's counters over one interval: each field's rise, nothing for
// a field that went down (the device re-attached, a counter wrapped).
struct DiskRise {
  std::array<std::optional<unsigned long long>, kDiskstatsFields> fields;
  long long elapsed_ms = 0;
};

struct LinuxDiskColumn {
  const char* heading;
  const char* source_text;  // the legend's
  DiskFormat format;
  // Nothing when a field it needs went down or the interval holds no time.
  std::optional<double> (*cell)(const DiskRise& rise);
};

extern const std::vector<LinuxDiskColumn> kLinuxDiskTable;

// Each field's rise from before to now over the time between.
DiskRise disk_rise(const DiskCounters& before, const DiskCounters& now, long long elapsed_ms);

// Samples every mounted file system at the run's interval, a header before
// each sample, as run_logical_disk_monitor does. A file system mounted
// during the run starts at its next sample; one that goes stops. Unreadable
// mount or disk tables at the start leave no table.
void run_linux_disk_monitor(BackgroundWorker& worker, Platform& system);

}  // namespace orvex
