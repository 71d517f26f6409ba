// The host logical disk monitor: eighteen counters of every logical disk,
// found by expanding a wildcard path, one line per disk per sample.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "background/worker.h"
#include "host/monitor_lines.h"
#include "platform/platform.h"

namespace orvex {

// One column: the counter's name (the last element of its path) and the
// heading the file shows. Format and conversion follow from these two.
struct DiskColumn {
  const char* counter;
  const char* heading;
};

constexpr std::size_t kDiskColumns = 18;
extern const std::array<DiskColumn, kDiskColumns> kDiskTable;

constexpr const char* kDiskWildcard = "\\LogicalDisk(*/*#*)\\*";
constexpr std::size_t kFirstExpansionLength = 1000;  // characters
constexpr std::size_t kMaxDiskInstances = 100;
constexpr std::size_t kDiskInstanceName = 99;        // characters shown

DiskFormat disk_format(const std::string& counter);
// 1/1024 for the headings in KiB, else 1.
double disk_conversion(const std::string& heading);

// Samples every disk at the run's interval into the worker's file, with
// legend and a header before each sample, and returns. A failure before the
// first sample writes its message and leaves no table.
void run_logical_disk_monitor(BackgroundWorker& worker, Platform& system);

}  // namespace orvex
