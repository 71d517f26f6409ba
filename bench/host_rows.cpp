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

namespace orvex {
namespace {

constexpr unsigned long kChildMs = 50;

template <typename Monitor>
double largest_ratio(Monitor monitor, const std::string& row_prefix, int disks) {
  FakePlatform fake;
  install_platform(&fake);
  reset_process_state();
  settings().samples = 58;
  settings().sample_interval = 1;
  std::vector<std::string> paths;
  for (int d = 0; d < disks; ++d) {
    paths.push_back("\\LogicalDisk(D" + std::to_string(d) + ":)\\% Disk Time");
  }
  fake.counters.expansions[kDiskWildcard] = {0, paths, {}};
  std::vector<long long> rows;
  fake.interpreter_script = [&](const std::string& line) {
    if (line.rfind(row_prefix, 0) == 0) rows.push_back(fake.monotonic_ms());
    fake.sleep_ms(kChildMs);
    return 0;
  };
  BackgroundWorker worker;
  worker.output_path = "C:\\T\\HOST1\\perfmon.out";
  worker.run = &settings();
  long long baseline = fake.monotonic_ms();
  monitor(worker, fake);
  install_platform(nullptr);
  double largest = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    largest = std::max(largest, double(rows[i] - baseline) / (1000.0 * double(i + 1)));
  }
  return rows.size() == 58 ? largest : -1;
}

void SystemMonitorRowsAtOneMinute(benchmark::State& state) {
  double ratio = 0;
  for (auto _ : state) ratio = largest_ratio(run_system_monitor, "echo ", 0);
  state.counters["largest_ratio"] = ratio;
}

// Sixteen disks: seventeen lines each second.
void DiskMonitorRowsAtOneMinute(benchmark::State& state) {
  double ratio = 0;
  for (auto _ : state) ratio = largest_ratio(run_logical_disk_monitor, "echo      D0: ", 16);
  state.counters["largest_ratio"] = ratio;
}

BENCHMARK(SystemMonitorRowsAtOneMinute)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DiskMonitorRowsAtOneMinute)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvex
