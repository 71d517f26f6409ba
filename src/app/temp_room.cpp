#include "app/temp_room.h"

#include "core/error_log.h"
#include "core/output.h"
#include "platform/platform.h"

namespace orvex {

namespace {

// What each kind of file grows by, in bytes, taken from the simulator's
// answers with room to spare; a real controller with many disks or LUNs
// writes more. Documented in docs/operator.md.
constexpr long long kSysstatRow = 120;          // sysstat, sysstat -M, lun stats: a row each
constexpr int kSampleRowFiles = 3;
constexpr long long kProtocolSample = 1400;     // stats show of five objects
constexpr long long kStatitReport = 1700;       // one statit report with its stamps
constexpr long long kOneSecondRow = 120;        // the 1-second sysstat, when F is not 1
constexpr long long kVifSecond = 4000;          // vif stat of one interface, each second
constexpr long long kStatsDump = 64 * 1024;     // the all-objects counter dump
constexpr long long kCaptures = 8 * 1024;       // discovery captures and listings
constexpr long long kLogPerIteration = 48 * 1024;  // a controller's error-log lines
constexpr long long kHostMonitorSample = 250;   // both host monitors' rows
constexpr long long kHostExports = 2 * 1024 * 1024;  // registry and system information exports
constexpr long long kHostLogPerIteration = 8 * 1024;

long long controller_iteration_bytes(const RunSettings& run, const ControllerRecord& c) {
  const long long samples = run.samples > 0 ? run.samples : 0;
  const long long period = run.time > 0 ? 60LL * run.time : 0;
  long long bytes = kCaptures + kStatsDump;
  bytes += samples * (kSampleRowFiles * kSysstatRow + kProtocolSample);
  if (run.sample_interval != 1 && run.sampling_seconds > 0) {
    bytes += run.sampling_seconds * kOneSecondRow;
  }
  // At most a report each sample, slices and the long one together.
  if (c.statit_mode != StatitMode::none) bytes += samples * kStatitReport;
  bytes += static_cast<long long>(c.vif_count()) * period * kVifSecond;
  return bytes;
}

std::string kilobytes(long long bytes) { return format("%lld KB", (bytes + 1023) / 1024); }

}  // namespace

long long temp_room_needed(const RunSettings& run,
                           const std::vector<ControllerRecord>& controllers) {
  const long long iterations = run.iterations > 0 ? run.iterations : 0;
  long long one_iteration = 0;
  long long log = 0;
  if (run.filer_targets_given) {
    for (const ControllerRecord& c : controllers) {
      one_iteration += controller_iteration_bytes(run, c);
      log += iterations * kLogPerIteration;
    }
  }
  if (run.host_capture) {
    one_iteration += (run.samples > 0 ? run.samples : 0) * kHostMonitorSample;
    if (!run.perf_only) one_iteration += kHostExports;
    log += iterations * kHostLogPerIteration;
  }
  return one_iteration + log;
}

void warn_if_temp_room_short(const CommandSink& sink, const RunSettings& run,
                             const std::vector<ControllerRecord>& controllers,
                             const std::string& temp_dir) {
  if (run.pretend || !run.background_enabled || run.iterations < 1) return;
  const std::optional<long long> free = platform().free_space(temp_dir);
  if (!free) return;
  const long long needed = temp_room_needed(run, controllers);
  if (*free >= needed) return;
  const std::string text = format(
      "WARNING: The temp folder \"%s\" has %s free, and this run needs about %s there "
      "(%d controller(s), -t %d, -i %d): its samples and error log would be cut short. Free "
      "some room, or set tmp to a folder with more.",
      temp_dir.c_str(), kilobytes(*free).c_str(), kilobytes(needed).c_str(),
      static_cast<int>(controllers.size()), run.time, run.iterations);
  progress(sink, text + "\n");
  log_error(sink, text);
}

}  // namespace orvex
