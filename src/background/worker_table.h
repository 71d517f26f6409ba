// The iteration's background threads: started into the table, waited for
// at most one and a half sampling periods, the hung ones ended, the table
// emptied. The table lives in the process state; the main thread alone
// starts, waits for and empties it, others only look.
#pragma once

#include <memory>
#include <vector>

#include "background/worker.h"
#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/run_settings.h"
#include "platform/platform.h"

namespace orvex {

struct WorkerSlot {
  std::shared_ptr<BackgroundWorker> worker;  // shared with the thread's body
  std::unique_ptr<WorkerThread> thread;
};

using WorkerBody = void (*)(BackgroundWorker& worker);

// Starts a thread that runs the body on the worker and appends it to the
// table; null, with the table unchanged, when the system refuses the thread.
WorkerThread* start_worker_thread(const CommandSink& sink, WorkerBody body,
                                  std::shared_ptr<BackgroundWorker> worker);

// Waits for the table's counted threads until all have ended or the limit
// of one and a half sampling periods has passed; then ends the open-ended
// samplers as planned (a line each in the error log), and warns about and
// ends the counted ones still running. Returns with the table empty, after
// a short pause; the end of the run (reported) when a hung thread cannot be
// ended.
MaybeEnd wait_for_workers(const CommandSink& sink, const RunSettings& run);

// How long the counted samplers of a period sample: what the wait for them
// is expected to last.
long long counted_sampling_ms(const RunSettings& run);

// Ends the table's threads that are still running, in table order: first
// the child process trees they wait on, then, for those that do not return
// by themselves, the thread. Part of wait_for_workers.
MaybeEnd kill_hung_workers(const CommandSink& sink);

// Empties the table without waiting (the threads are left alone).
void clear_worker_table();

// The table's workers as they are now, for watching from another thread
// while the main thread waits (the records stay alive while held).
std::vector<std::shared_ptr<const BackgroundWorker>> worker_snapshot();

}  // namespace orvex
