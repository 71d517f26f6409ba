/*
 * Turns counters from /proc into rows of rates, shares and present figures. A baseline reading of
 * each source decides which columns the table has; each later row reads the sources in use again
 * and hands the earlier and the new reading to the column's cell function. The new reading then
 * becomes the earlier one for the next row. Cells are optional, so a counter that fell or an
 * interval without time yields nothing instead of a false number.
 */
#include "host/linux_system_monitor.h"

#include <cmath>

#include "core/output.h"
#include "host/counter_helpers.h"
#include "host/monitor_lines.h"

namespace orvex {

namespace {

// The ticks that are time at all: guest and guest_nice are inside user and
// nice already.
constexpr std::size_t kTickFields = 8;
// These values index the tick arrays, so they must keep the field order of the cpu line in
// /proc/stat, and kTickFields must cover them all.
enum CpuTick : std::size_t { kUser, kNice, kSystem, kIdle, kIowait, kIrq, kSoftirq, kSteal };

// Each tick's rise over the interval; nothing when any went down (a
// processor taken offline takes its ticks out of the sum).
std::optional<std::array<unsigned long long, kTickFields>> tick_rise(const ProcStat& before,
                                                                      const ProcStat& now) {
  std::array<unsigned long long, kTickFields> rise{};
  for (std::size_t i = 0; i < kTickFields; ++i) {
    // A cpu line with fewer fields counts the absent ones as 0 instead of reading past the end.
    unsigned long long b = i < before.cpu.size() ? before.cpu[i] : 0;
    unsigned long long n = i < now.cpu.size() ? now.cpu[i] : 0;
    if (n < b) return std::nullopt;
    rise[i] = n - b;
  }
  return rise;
}

// The share of all ticks the chosen ones took, in per cent, truncated.
std::optional<long long> tick_share(const SystemReading& before, const SystemReading& now,
                                    std::initializer_list<CpuTick> part) {
  auto rise = tick_rise(before.stat, now.stat);
  if (!rise) return std::nullopt;
  unsigned long long total = 0;
  for (unsigned long long r : *rise) total += r;
  // Two readings so close that no tick passed would otherwise divide by zero.
  if (total == 0) return std::nullopt;
  unsigned long long taken = 0;
  for (CpuTick tick : part) taken += (*rise)[tick];
  // The total includes idle, iowait and steal. With 30 user and nice ticks out of 400, the share
  // is 7.5 and the cell 7.
  return static_cast<long long>(100.0 * static_cast<double>(taken) / static_cast<double>(total));
}

// A count's rise per second of the interval, truncated.
std::optional<long long> per_second(const std::optional<unsigned long long>& before,
                                    const std::optional<unsigned long long>& now,
                                    long long elapsed_ms) {
  // The order matters: both counts are known to exist before they are compared, and a fall is
  // ruled out before the unsigned subtraction, which would wrap to a huge rate. A rise of 750 over
  // 2000 ms gives 375.
  if (!before || !now || *now < *before || elapsed_ms <= 0) return std::nullopt;
  return static_cast<long long>(static_cast<double>(*now - *before) * 1000.0 /
                                static_cast<double>(elapsed_ms));
}

bool has_cpu(const SystemReading& r) { return !r.stat.cpu.empty(); }
bool has_interrupts(const SystemReading& r) { return r.stat.interrupts.has_value(); }
bool has_switches(const SystemReading& r) { return r.stat.context_switches.has_value(); }
bool has_running(const SystemReading& r) { return r.stat.procs_running.has_value(); }
bool has_figure(const SystemReading& r) { return r.figure.has_value(); }

std::optional<long long> user_share(const SystemReading& b, const SystemReading& n) {
  return tick_share(b, n, {kUser, kNice});
}
std::optional<long long> privileged_share(const SystemReading& b, const SystemReading& n) {
  return tick_share(b, n, {kSystem, kIrq, kSoftirq});
}
// Truncated on its own, so it can exceed the sum of the two shares above by one: 7.5 and 3.5 show
// as 7 and 3, their sum as 11.
std::optional<long long> busy_share(const SystemReading& b, const SystemReading& n) {
  return tick_share(b, n, {kUser, kNice, kSystem, kIrq, kSoftirq});
}
std::optional<long long> interrupts_rate(const SystemReading& b, const SystemReading& n) {
  return per_second(b.stat.interrupts, n.stat.interrupts, n.at_ms - b.at_ms);
}
std::optional<long long> switches_rate(const SystemReading& b, const SystemReading& n) {
  return per_second(b.stat.context_switches, n.stat.context_switches, n.at_ms - b.at_ms);
}
// A momentary count, not a rise, so the earlier reading is ignored; the parameter is there to fit
// the column's function type.
std::optional<long long> running_now(const SystemReading&, const SystemReading& n) {
  if (!n.stat.procs_running) return std::nullopt;
  return static_cast<long long>(*n.stat.procs_running);
}
std::optional<long long> mebibytes_now(const SystemReading&, const SystemReading& n) {
  if (!n.figure) return std::nullopt;
  return static_cast<long long>(*n.figure / 1024);
}
// Microseconds stalled over the interval's milliseconds, in per cent.
std::optional<long long> stalled_share(const SystemReading& b, const SystemReading& n) {
  // A full stall is 1,000,000 microseconds per second, so dividing by 10,000 gives per cent. A
  // rise of 150,000 over 2000 ms is 75,000 per second and shows as 7.
  std::optional<long long> per_s = per_second(b.figure, n.figure, n.at_ms - b.at_ms);
  if (!per_s) return std::nullopt;
  return *per_s / 10000;
}

}  // namespace

// heading    legend                                                    source
const std::vector<LinuxSystemColumn> kLinuxSystemTable = {
    {"   %usr", "/proc/stat cpu user+nice", SystemSource::stat, has_cpu, user_share},
    {"   %sys", "/proc/stat cpu system+irq+softirq", SystemSource::stat, has_cpu, privileged_share},
    {"   %cpu", "/proc/stat cpu all but idle, iowait and steal", SystemSource::stat, has_cpu,
     busy_share},
    {" intr/s", "/proc/stat intr", SystemSource::stat, has_interrupts, interrupts_rate},
    {"csw/s", "/proc/stat ctxt", SystemSource::stat, has_switches, switches_rate},
    {"   runq", "/proc/stat procs_running", SystemSource::stat, has_running, running_now},
    {"availMB", "/proc/meminfo MemAvailable in MiB", SystemSource::meminfo, has_figure,
     mebibytes_now},
    {"%psiCPU", "/proc/pressure/cpu some: % of the interval stalled", SystemSource::pressure_cpu,
     has_figure, stalled_share},
    {"%psiIO", "/proc/pressure/io some: % of the interval stalled", SystemSource::pressure_io,
     has_figure, stalled_share},
    {"%psiMem", "/proc/pressure/memory some: % of the interval stalled",
     SystemSource::pressure_memory, has_figure, stalled_share},
};

const char* system_source_path(SystemSource source) {
  switch (source) {
    case SystemSource::stat:
      return kProcStat;
    case SystemSource::meminfo:
      return kProcMeminfo;
    case SystemSource::pressure_cpu:
      return "/proc/pressure/cpu";
    case SystemSource::pressure_io:
      return "/proc/pressure/io";
    case SystemSource::pressure_memory:
      return "/proc/pressure/memory";
  }
  return "";
}

namespace {

// Sizes the arrays indexed by source; with the last enumerator at 4 it is 5.
constexpr std::size_t kSourceCount = static_cast<std::size_t>(SystemSource::pressure_memory) + 1;
constexpr std::size_t kStat = static_cast<std::size_t>(SystemSource::stat);

SystemSource source_at(std::size_t index) { return static_cast<SystemSource>(index); }

// The source read and parsed now; nothing when it cannot be read or does
// not hold what its columns need.
std::optional<SystemReading> read_source(Platform& system, SystemSource source) {
  std::optional<std::string> text = system.read_system_file(system_source_path(source));
  if (!text) return std::nullopt;
  SystemReading reading;
  // Each source carries its own time, taken just after its read, so its rates use the interval
  // between its own readings.
  reading.at_ms = system.monotonic_ms();
  switch (source) {
    case SystemSource::stat: {
      std::optional<ProcStat> stat = parse_proc_stat(*text);
      if (!stat) return std::nullopt;
      reading.stat = std::move(*stat);
      return reading;
    }
    case SystemSource::meminfo:
      reading.figure = parse_meminfo_kb(*text, "MemAvailable");
      break;
    case SystemSource::pressure_cpu:
    case SystemSource::pressure_io:
    case SystemSource::pressure_memory:
      reading.figure = parse_pressure_some_total(*text);
      break;
  }
  // A reading without its figure counts as a failed one, so outside stat a reading that is
  // returned holds a figure.
  if (!reading.figure) return std::nullopt;
  return reading;
}

// Once used is set, last holds a reading: it is set only after that check, and only good readings
// replace it. The row loop dereferences last on the strength of this.
struct SourceState {
  bool used = false;                     // some column of it is in the table
  std::optional<SystemReading> last;     // the latest good reading
};

}  // namespace

void run_linux_system_monitor(BackgroundWorker& worker, Platform& system) {
  const CommandSink& sink = background_sink();
  std::array<SourceState, kSourceCount> sources;
  for (std::size_t s = 0; s < kSourceCount; ++s) sources[s].last = read_source(system, source_at(s));
  // Only /proc/stat is required; another source that fails here just loses its columns.
  if (!sources[kStat].last) {
    report_error(sink, format("Perfmon: Unable to read %s\n", kProcStat));
    return;
  }
  // The columns the host has a source for, fixed at the baseline.
  std::vector<const LinuxSystemColumn*> columns;
  for (const LinuxSystemColumn& column : kLinuxSystemTable) {
    SourceState& state = sources[static_cast<std::size_t>(column.source)];
    if (state.last && column.present(*state.last)) {
      // The pointers refer to entries of the constant table, which outlives the run.
      columns.push_back(&column);
      state.used = true;
    }
  }
  const RunSettings& run = *worker.run;
  RowSchedule schedule(system, run.sample_interval);

  std::vector<const char*> headings;
  for (const LinuxSystemColumn* column : columns) {
    headings.push_back(column->heading);
    if (!append_monitor_line(worker, monitor_legend_line(column->heading, column->source_text))) {
      return;
    }
  }
  if (!append_monitor_line(worker, system_header(headings))) return;

  // A source that cannot be read this time keeps its cells, as a failed
  // collection does on Windows; its next reading spans both intervals.
  std::vector<std::optional<long long>> values(columns.size());
  for (int row = 0; row < run.samples; ++row) {
    if (!schedule.wait_for_row(worker, row)) return;
    std::array<std::optional<SystemReading>, kSourceCount> now;
    for (std::size_t s = 0; s < kSourceCount; ++s) {
      // Sources without a column are skipped, so one that was missing at the baseline is not taken
      // up later in the run.
      if (sources[s].used) now[s] = read_source(system, source_at(s));
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
      std::size_t s = static_cast<std::size_t>(columns[c]->source);
      // A good reading replaces the cell even when the result is nothing; only a failed read
      // leaves the old value standing.
      if (now[s]) values[c] = columns[c]->cell(*sources[s].last, *now[s]);
    }
    // Moved on only after all cells are computed, because several columns share one source:
    // updating last inside the loop above would leave the later ones comparing a reading with
    // itself.
    for (std::size_t s = 0; s < kSourceCount; ++s) {
      if (now[s]) sources[s].last = std::move(now[s]);
    }
    // The offset is the planned one, not a measured time: at an interval of 30 the rows carry 0,
    // 30, 60.
    if (!append_monitor_line(worker, system_row(run.sample_interval * row, values))) return;
  }
}

}  // namespace orvex
