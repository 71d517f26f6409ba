// Benchmark, not a test: how far the host monitors' rows drift from their
// labels at -t 1 (58 rows, one a second) on the fake clock, when every line
// written costs an interpreter child of 50 ms as under Wine. Reports the
// largest ratio of a row's real time after the baseline to the time its
// schedule gives it (1.000 is no drift).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "host/logical_disk_monitor.h"
#include "host/system_monitor.h"
#include "orvex/process_state.h"
#include "platform/fake/fake_platform.h"

namespace orvex {
namespace {

constexpr unsigned long kChildMs = 50;

struct Drift {
  double largest = -1;  // -1: not 58 rows
  double last = -1;
};

// A row line is "echo " and the row's label, which starts with its digits
// (the system monitor) or the disk's name (the first disk, D0:).
bool is_row(const std::string& line, const std::string& disk) {
  if (line.rfind("echo ", 0) != 0 || line.size() < 6) return false;
  return disk.empty() ? line[5] >= '0' && line[5] <= '9' : line.rfind("echo " + disk, 0) == 0;
}

template <typename Monitor>
Drift drift_of(Monitor monitor, const std::string& disk, int disks) {
  FakePlatform fake;
  install_platform(&fake);
  reset_process_state();
  settings_to_set().samples = 58;
  settings_to_set().sample_interval = 1;
  std::vector<std::string> paths;
  for (int d = 0; d < disks; ++d) {
    paths.push_back("\\LogicalDisk(D" + std::to_string(d) + ":)\\% Disk Time");
  }
  fake.counters.expansions[kDiskWildcard] = {0, paths, {}};
  std::vector<long long> rows;
  fake.interpreter_script = [&](const std::string& line) {
    if (is_row(line, disk)) rows.push_back(fake.monotonic_ms());
    fake.sleep_ms(kChildMs);
    return 0;
  };
  BackgroundWorker worker;
  worker.output_path = "C:\\T\\HOST1\\perfmon.out";
  worker.run = &settings();
  long long baseline = fake.monotonic_ms();
  monitor(worker, fake);
  install_platform(nullptr);
  Drift drift;
  if (rows.size() != 58) return drift;
  drift.largest = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    drift.last = double(rows[i] - baseline) / (1000.0 * double(i + 1));
    drift.largest = std::max(drift.largest, drift.last);
  }
  return drift;
}

void report(benchmark::State& state, const Drift& drift) {
  state.counters["largest_ratio"] = drift.largest;
  state.counters["last_row_ratio"] = drift.last;
}

void SystemMonitorRowsAtOneMinute(benchmark::State& state) {
  Drift drift;
  for (auto _ : state) drift = drift_of(run_system_monitor, "", 0);
  report(state, drift);
}

// Side by side: the rhythm the monitors had before, sleep F then write, on
// the same clock and costs.
void SleepThenWriteRhythm(benchmark::State& state) {
  Drift drift;
  for (auto _ : state) {
    drift = drift_of(
        [](BackgroundWorker& worker, Platform& system) {
          for (int i = 0; i < 12; ++i) worker_command(worker, "echo legend");
          for (int row = 0; row < worker.run->samples; ++row) {
            worker_sleep(worker, 1000LL * worker.run->sample_interval);
            system.monotonic_ms();
            worker_command(worker, "echo " + std::to_string(row) + " s");
          }
        },
        "", 0);
  }
  report(state, drift);
}

// Sixteen disks: seventeen lines each second.
void DiskMonitorRowsAtOneMinute(benchmark::State& state) {
  Drift drift;
  for (auto _ : state) drift = drift_of(run_logical_disk_monitor, "     D0: ", 16);
  report(state, drift);
}

BENCHMARK(SystemMonitorRowsAtOneMinute)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SleepThenWriteRhythm)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DiskMonitorRowsAtOneMinute)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvex
