/*
 * Keeps one console line up to date from a thread of its own during the sampling period. The
 * constructor fills a Shared block and starts the thread, which calls tick about once a second
 * until the destructor sets stop. Both sides hold the block by shared_ptr, so it stays valid for a
 * thread that outlasts the destructor's limited wait.
 */
#include "app/status_ticker.h"

#include <sys/stat.h>

#include <atomic>

#include "core/output.h"
#include "core/status_line.h"
#include "orvex/process_state.h"

namespace orvex {

// The deadline and the workers are set before the thread starts and only read afterwards; stop
// changes while it runs and is therefore atomic.
struct StatusTicker::Shared {
  std::atomic<bool> stop{false};
  long long deadline_ms = 0;
  std::vector<std::shared_ptr<const BackgroundWorker>> workers;
};

namespace {

constexpr unsigned long kTickMs = 1000;
// The pause between ticks is slept in these short steps, so a stop is noticed after about 100 ms
// instead of a full second.
constexpr unsigned long kStepMs = 100;
constexpr unsigned long kStopWaitMs = 3000;

// A file that can't be examined, such as one not yet created, counts as 0 bytes.
long long file_bytes(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

bool still_running(const BackgroundWorker& worker) {
  int phase = worker.control.phase.load();
  return phase != static_cast<int>(WorkerPhase::done) &&
         phase != static_cast<int>(WorkerPhase::abandoned);
}

void tick(const StatusTicker::Shared& shared) {
  // Once Ctrl-C is being handled the console belongs to the handler's lines.
  if (process_state().handler_running.load()) return;
  int running = 0;
  long long bytes = 0;
  for (const auto& worker : shared.workers) {
    if (still_running(*worker)) ++running;
    bytes += file_bytes(worker->output_path);
  }
  long long left = shared.deadline_ms - platform().monotonic_ms();
  show_status(status_text(left, running, static_cast<int>(shared.workers.size()), bytes));
}

}  // namespace

std::string status_text(long long ms_left, int running, int total, long long bytes) {
  // Rounds up, so 1 ms left still shows 0:01 and 244001 ms gives 245 seconds, shown as 4:05. Past
  // the deadline it stays at 0:00.
  long long seconds = ms_left > 0 ? (ms_left + 999) / 1000 : 0;
  std::string amount;
  if (bytes < 1024) {
    amount = format("%lld B", bytes);
  } else if (bytes < 1024 * 1024) {
    amount = format("%.1f KB", static_cast<double>(bytes) / 1024);
  } else {
    amount = format("%.1f MB", static_cast<double>(bytes) / (1024 * 1024));
  }
  return format("Sampling: %lld:%02lld left, %d of %d workers running, %s collected",
                seconds / 60, seconds % 60, running, total, amount.c_str());
}

StatusTicker::StatusTicker(const RunSettings& run, long long period_ms,
                           std::vector<std::shared_ptr<const BackgroundWorker>> workers)
    : shared_(std::make_shared<Shared>()) {
  // Leaves thread_ empty, which tells the destructor that there is nothing to stop or erase.
  if (run.quiet || !platform().stderr_is_console()) return;
  shared_->deadline_ms = platform().monotonic_ms() + period_ms;
  shared_->workers = std::move(workers);
  std::shared_ptr<Shared> shared = shared_;
  thread_ = platform().start_thread([shared]() -> unsigned long {
    while (!shared->stop.load()) {
      tick(*shared);
      for (unsigned long slept = 0; slept < kTickMs && !shared->stop.load(); slept += kStepMs) {
        platform().sleep_ms(kStepMs);
      }
    }
    return 0;
  });
}

StatusTicker::~StatusTicker() {
  if (!thread_) return;
  shared_->stop = true;
  platform().wait_all({thread_.get()}, kStopWaitMs);
  // Comes after the wait, because a tick still under way would draw the line again.
  erase_status();
}

}  // namespace orvex
