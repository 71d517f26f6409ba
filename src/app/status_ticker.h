// A sign of life while the sampling period runs: one console line with the
// time left, the workers still running and the bytes collected so far,
// rewritten about once a second. Only on a console and without -q; logs,
// pipes and files see exactly the streams they saw before.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "background/worker.h"
#include "orvex/run_settings.h"
#include "platform/platform.h"

namespace orvex {

// "Sampling: 4:05 left, 7 of 9 workers running, 1.2 MB collected".
std::string status_text(long long ms_left, int running, int total, long long bytes);

class StatusTicker {
 public:
  // Starts ticking when standard error is a console and quiet is off.
  StatusTicker(const RunSettings& run, long long period_ms,
               std::vector<std::shared_ptr<const BackgroundWorker>> workers);
  // Stops the ticking and erases the line.
  ~StatusTicker();
  StatusTicker(const StatusTicker&) = delete;
  StatusTicker& operator=(const StatusTicker&) = delete;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<WorkerThread> thread_;
};

}  // namespace orvex
