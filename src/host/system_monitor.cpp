#include "host/system_monitor.h"

#include <cmath>
#include <memory>

#include "core/error_log.h"
#include "core/output.h"
#include "host/counter_helpers.h"
#include "host/monitor_lines.h"

namespace orvex {

// heading      path (version 5 and later)                 path (version 4 and earlier)
const std::array<SystemColumn, kSystemColumns> kSystemTable = {{
    {"   %usr", "\\Processor(_Total)\\% User Time", "\\System\\% Total User Time"},
    {"   %sys", "\\Processor(_Total)\\% Privileged Time", "\\System\\% Total Privileged Time"},
    {"   %cpu", "\\Processor(_Total)\\% Processor Time", "\\System\\% Total Processor Time"},
    {" intr/s", "\\Processor(_Total)\\Interrupts/sec", "\\System\\Total Interrupts/sec"},
    {"csw/s", "\\System\\Context Switches/sec", "\\System\\Context Switches/sec"},
    {"FRops/s", "\\System\\File Read Operations/sec", "\\System\\File Read Operations/sec"},
    {"FWops/s", "\\System\\File Write Operations/sec", "\\System\\File Write Operations/sec"},
    {"FCops/s", "\\System\\File Control Operations/sec", "\\System\\File Control Operations/sec"},
    {"FR kb/s", "\\System\\File Read Bytes/sec", "\\System\\File Read Bytes/sec"},
    {"FW kb/s", "\\System\\File Write Bytes/sec", "\\System\\File Write Bytes/sec"},
    {"FC kb/s", "\\System\\File Control Bytes/sec", "\\System\\File Control Bytes/sec"},
}};

// Matched by exact text: a heading changed in the table must be changed here too, or its column
// falls back to plain bytes.
bool is_system_kb_heading(const std::string& heading) {
  return heading == "FR kb/s" || heading == "FW kb/s" || heading == "FC kb/s";
}

const char* system_counter_path(const SystemColumn& column, int major_version) {
  return major_version >= 5 ? column.path : column.legacy_path;
}

namespace {

struct SystemSlot {
  const char* path = nullptr;
  bool kb = false;
  int id = -1;             // -1: the counter could not be added
  long long value = 0;     // wide: a rate above 2 GiB/s must not wrap
  bool fetch_logged = false;
};

// A failed fetch keeps the column's last value: one bad read must not end
// the table for the rest of the period. The first failure of a column is
// logged.
void fetch(const CommandSink& sink, CounterQuery& query, SystemSlot& slot) {
  if (slot.id < 0) return;
  double read = 0;
  long status = query.read_double(slot.id, &read);
  if (status != 0) {
    if (!slot.fetch_logged) {
      log_error(sink, format("Perfmon: Win error: Unable to format pdh: %s (%s)", slot.path,
                             status_text(status).c_str()));
      slot.fetch_logged = true;
    }
    return;
  }
  long long whole = std::isfinite(read) ? static_cast<long long>(std::trunc(read)) : 0;
  slot.value = slot.kb ? whole / 1024 : whole;
}

}  // namespace

void run_system_monitor(BackgroundWorker& worker, Platform& system) {
  const CommandSink& sink = background_sink();
  long status = 0;
  std::unique_ptr<CounterQuery> query = system.open_counter_query(&status);
  if (!query) return;
  int major = system.os_major_version();
  if (major < 0) {
    report_error(sink, "Perfmon: Unable to get Windows version (the system gave none)\n");
    return;
  }

  std::array<SystemSlot, kSystemColumns> slots;
  for (std::size_t c = 0; c < kSystemColumns; ++c) {
    SystemSlot& slot = slots[c];
    slot.path = system_counter_path(kSystemTable[c], major);
    slot.kb = is_system_kb_heading(kSystemTable[c].heading);
    int id = -1;
    long added = query->add_counter(slot.path, &id);
    if (added != 0) {
      report(sink, "PdhAddCounter returns " + status_text(added) + "\n");
      report(sink, format("\n\"%s\" is not a valid counter path\n", slot.path));
      continue;
    }
    slot.id = id;
  }
  query->collect();
  const RunSettings& run = *worker.run;
  RowSchedule schedule(system, run.sample_interval);

  std::array<const char*, kSystemColumns> headings;
  for (std::size_t c = 0; c < kSystemColumns; ++c) {
    headings[c] = kSystemTable[c].heading;
    if (!append_monitor_line(worker, monitor_legend_line(headings[c], slots[c].path))) return;
  }
  if (!append_monitor_line(worker, system_header(headings))) return;

  for (int row = 0; row < run.samples; ++row) {
    if (!schedule.wait_for_row(worker, row)) return;
    if (query->collect() == 0) {
      for (SystemSlot& slot : slots) fetch(sink, *query, slot);
    }
    std::array<std::optional<long long>, kSystemColumns> values;
    for (std::size_t c = 0; c < kSystemColumns; ++c) values[c] = slots[c].value;
    if (!append_monitor_line(worker, system_row(run.sample_interval * row, values))) return;
  }
}

}  // namespace orvex
