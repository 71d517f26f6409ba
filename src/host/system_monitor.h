// The host system monitor: eleven processor and file-system counters of the
// host, one row per sample interval, into the worker's file.
#pragma once

#include <array>
#include <string>

#include "background/worker.h"
#include "platform/platform.h"

namespace orvex {

// One column of the table. The kb/s conversion follows from the heading.
struct SystemColumn {
  const char* heading;    // as the file shows it, leading blanks kept
  const char* path;       // major version 5 and later
  const char* legacy_path;  // major version 4 and earlier
};

constexpr std::size_t kSystemColumns = 11;
extern const std::array<SystemColumn, kSystemColumns> kSystemTable;

// True for the headings whose bytes per second the file shows in KiB.
bool is_system_kb_heading(const std::string& heading);

// The column's path for the platform's major version.
const char* system_counter_path(const SystemColumn& column, int major_version);

// Samples the run's count of rows at its interval into the worker's file,
// with legend and header, and returns; an unreadable version or an unopened
// query leave no table. Messages go to the streams the worker shares.
void run_system_monitor(BackgroundWorker& worker, Platform& system);

}  // namespace orvex
