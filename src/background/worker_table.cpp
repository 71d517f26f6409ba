#include "background/worker_table.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "core/error_log.h"
#include "core/masking.h"
#include "core/output.h"
#include "core/thread_wait.h"
#include "exec/process_runner.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {

// When the system wait fails, the threads are looked at this often instead.
constexpr unsigned long kPollMs = 250;
// A hung worker whose child was ended gets this long to return by itself...
constexpr long long kReturnGraceMs = 5000;
constexpr long long kReturnRoundMs = 500;
// ...and a worker caught in its own code this long to reach a wait.
constexpr long long kClaimPatienceMs = 5000;
constexpr unsigned long kClaimPollMs = 50;
constexpr unsigned long kAfterWaitPauseMs = 500;

constexpr int phase_value(WorkerPhase p) { return static_cast<int>(p); }

WorkerTable& table() { return process_state().workers; }

long long now_ms() { return platform().monotonic_ms(); }

bool any_active(const std::vector<WorkerThread*>& threads) {
  return std::any_of(threads.begin(), threads.end(), [](WorkerThread* t) { return t->active(); });
}

// The system wait failed: watch the threads themselves until the deadline.
WaitAllResult poll_until(const std::vector<WorkerThread*>& threads, long long deadline) {
  for (;;) {
    if (!any_active(threads)) return WaitAllResult::ended;
    long long left = deadline - now_ms();
    if (left <= 0) return WaitAllResult::timed_out;
    platform().sleep_ms(static_cast<unsigned long>(std::min<long long>(left, kPollMs)));
  }
}

// Ended or timed out; a failed system wait is never read as "all ended".
WaitAllResult wait_for_all(const CommandSink& sink, const std::vector<WorkerThread*>& threads,
                           long long deadline) {
  WaitAllResult result = wait_all_threads(platform(), threads, deadline);
  if (result != WaitAllResult::failed) return result;
  log_error(
      sink,
      "WARNING: Waiting for the background threads failed; watching them until the time limit");
  return poll_until(threads, deadline);
}

std::vector<WorkerThread*> threads_of(const std::vector<WorkerSlot*>& slots) {
  std::vector<WorkerThread*> threads;
  for (WorkerSlot* slot : slots) {
    if (slot->thread->active()) threads.push_back(slot->thread.get());
  }
  return threads;
}

// Ends the process tree of the child a worker waits on; the line logged
// then is the caller's (none when it gives an empty one). The worker cannot
// leave its wait (and free the child) while the phase reads killing. False
// when there was no child to end.
bool end_child_of(const CommandSink& sink, WorkerSlot& slot,
                  const std::function<std::string(unsigned long pid)>& line) {
  WorkerControl& control = slot.worker->control;
  int expected = phase_value(WorkerPhase::idle);
  if (!control.phase.compare_exchange_strong(expected, phase_value(WorkerPhase::killing))) {
    return false;
  }
  ChildProcess* child = control.child.load();
  bool ended = false;
  if (child != nullptr && child->still_active()) {
    unsigned long pid = child->pid();
    control.child_ended.store(true);
    platform().end_process_tree(pid);
    const std::string text = line(pid);
    if (!text.empty()) log_error(sink, text);
    ended = true;
  }
  control.phase.store(phase_value(WorkerPhase::idle));
  return ended;
}

// "'<command>' on <target>": which worker a line is about. Profile and trace
// workers have no sampling command of their own; their file names them.
std::string worker_text(const BackgroundWorker& worker) {
  std::string what = worker.command.empty() ? worker.output_path : worker.command;
  std::string target = worker.controller != nullptr ? worker.controller->name
                                                    : process_state().host_name;
  return "'" + masked(what) + "' on " + target;
}

// Logged once a child: a tree takes a moment to go, and is ended again in
// the meantime.
void end_child_of(const CommandSink& sink, WorkerSlot& slot, unsigned long& last_logged) {
  const std::string about = worker_text(*slot.worker);
  end_child_of(sink, slot, [&](unsigned long pid) {
    if (pid == last_logged) return std::string();
    last_logged = pid;
    return format("Ended the process tree of a hung background command at PID %lu (%s)", pid,
                  about.c_str());
  });
}

// Asks the hung workers to stop and ends their children, again and again
// (a worker may start a child between two looks) until all have returned or
// the grace has passed.
void end_children(const CommandSink& sink, const std::vector<WorkerSlot*>& hung) {
  for (WorkerSlot* slot : hung) slot->worker->control.stop.store(true);
  const long long grace_end = now_ms() + kReturnGraceMs;
  std::vector<unsigned long> logged(hung.size(), 0);
  for (;;) {
    for (std::size_t i = 0; i < hung.size(); ++i) {
      if (hung[i]->thread->active()) end_child_of(sink, *hung[i], logged[i]);
    }
    std::vector<WorkerThread*> running = threads_of(hung);
    long long left = grace_end - now_ms();
    if (running.empty() || left <= 0) return;
    const long long round = std::min(left, kReturnRoundMs);
    if (wait_all_threads(platform(), running, now_ms() + round) == WaitAllResult::failed) {
      platform().sleep_ms(static_cast<unsigned long>(round));
    }
  }
}

bool claim(WorkerControl& control) {
  int expected = phase_value(WorkerPhase::idle);
  return control.phase.compare_exchange_strong(expected, phase_value(WorkerPhase::claimed));
}

// Waits until the worker stands in a wait that holds no lock and claims it;
// false when it ended meanwhile or never got there.
bool claim_when_idle(WorkerSlot& slot) {
  WorkerControl& control = slot.worker->control;
  const long long until = now_ms() + kClaimPatienceMs;
  for (;;) {
    if (claim(control)) return true;
    if (!slot.thread->active() || now_ms() >= until) return false;
    platform().sleep_ms(kClaimPollMs);
  }
}

// Slots whose thread still runs; a thread whose state cannot be read is
// logged and left alone.
std::vector<WorkerSlot*> hung_slots(const CommandSink& sink) {
  std::vector<WorkerSlot*> hung;
  // The table keeps the slots alive; the main thread alone empties it.
  for (const std::shared_ptr<WorkerSlot>& slot : table().slots()) {
    if (!slot || !slot->thread) continue;
    if (slot->thread->exit_code().has_value()) continue;
    if (!slot->thread->active()) {
      // "%ul" is the message's own: the number, then a letter l.
      log_error(sink, format("WARNING: Unable to obtain thread status for thread handle %ul",
                             static_cast<unsigned int>(slot->thread->handle_value())));
      continue;
    }
    hung.push_back(slot.get());
  }
  return hung;
}

// Waits for the threads until they have ended or the deadline has passed.
void wait_a_while(const std::vector<WorkerThread*>& threads, long long deadline) {
  if (threads.empty()) return;
  if (wait_all_threads(platform(), threads, deadline) == WaitAllResult::failed) {
    poll_until(threads, deadline);
  }
}

// The open-ended samplers are ended as planned: their sampling command's
// tree, once, so that each body goes on to its closing stamp as a finished
// one does. A body still writing its opening stamp is waited for, since
// ending that line would leave the sampler running. Those that do not
// return within the grace are left for the hung workers' handling.
bool end_open_ended(const CommandSink& sink, const std::vector<WorkerSlot*>& open) {
  const long long deadline = now_ms() + kReturnGraceMs;
  std::vector<WorkerSlot*> left(open.begin(), open.end());
  while (!left.empty()) {
    std::vector<WorkerSlot*> waiting;
    for (WorkerSlot* slot : left) {
      if (!slot->thread->active()) continue;
      const auto stage = static_cast<SamplingStage>(slot->worker->control.sampling.load());
      if (stage == SamplingStage::after) continue;
      if (stage == SamplingStage::in_command) {
        const std::string about = worker_text(*slot->worker);
        const bool ended = end_child_of(sink, *slot, [&](unsigned long pid) {
          return format("Ended the sampler %s at the end of the sampling period (PID %lu)",
                        about.c_str(), pid);
        });
        if (ended) continue;
      }
      waiting.push_back(slot);
    }
    left.swap(waiting);
    if (left.empty() || now_ms() >= deadline) break;
    platform().sleep_ms(kClaimPollMs);
  }
  std::vector<WorkerThread*> ended = threads_of(open);
  wait_a_while(ended, now_ms() + kReturnGraceMs);
  return !any_active(ended);
}

}  // namespace

long long counted_sampling_ms(const RunSettings& run) {
  long long seconds = std::max(static_cast<long long>(run.samples) * run.sample_interval,
                               static_cast<long long>(run.sampling_seconds));
  return std::max(0LL, seconds) * 1000;
}

WorkerThread* start_worker_thread(const CommandSink& sink, WorkerBody body,
                                  std::shared_ptr<BackgroundWorker> worker) {
  std::unique_ptr<WorkerThread> thread =
      platform().start_thread([body, worker]() -> unsigned long {
        if (enter_worker(*worker)) body(*worker);
        return end_worker(*worker);
      });
  if (!thread) return nullptr;
  log_error(sink, "Background worker started: " + worker_text(*worker) + " writing " +
                      worker->output_path);
  auto slot = std::make_shared<WorkerSlot>();
  slot->worker = std::move(worker);
  slot->thread = std::move(thread);
  WorkerThread* started = slot->thread.get();
  table().add(std::move(slot));
  return started;
}

MaybeEnd kill_hung_workers(const CommandSink& sink) {
  std::vector<WorkerSlot*> hung = hung_slots(sink);
  if (hung.empty()) return std::nullopt;
  process_state().tally.workers_ended += static_cast<int>(hung.size());
  // Their files end where the limit cut them: counted above, not looked at
  // for a closing stamp.
  for (WorkerSlot* slot : hung) {
    process_state().temp_files.set_end(slot->worker->output_path, FileEnd::unchecked);
  }
  // Children first: a thread ended alone would leave its interpreter and
  // remote shell appending to a file that is about to be typed.
  end_children(sink, hung);
  for (WorkerSlot* slot : hung) {
    if (!slot->thread->active()) continue;
    WorkerControl& control = slot->worker->control;
    if (!claim_when_idle(*slot)) {
      if (slot->thread->active()) {
        log_error(sink,
                  "WARNING: A hung background thread never reached a safe point; left running (" +
                      worker_text(*slot->worker) + ")");
      }
      continue;
    }
    bool terminated = slot->thread->terminate();
    control.phase.store(phase_value(WorkerPhase::abandoned));
    if (!terminated) {
      report_error(sink, "FATAL: Unable to kill hung background thread!\n");
      return RunEnd::failed_removing_temp();
    }
  }
  return std::nullopt;
}

void clear_worker_table() { table().clear(); }

MaybeEnd wait_for_workers(const CommandSink& sink, const RunSettings& run) {
  MaybeEnd end;
  if (!table().empty()) {
    const long long start = now_ms();
    long long limit = static_cast<long long>(run.time) * 60000;
    limit += limit / 2;
    std::vector<WorkerThread*> counted;
    std::vector<WorkerSlot*> open;
    const std::vector<std::shared_ptr<WorkerSlot>> slots = table().slots();
    for (const std::shared_ptr<WorkerSlot>& slot : slots) {
      if (slot->worker->open_ended) {
        open.push_back(slot.get());
      } else {
        counted.push_back(slot->thread.get());
      }
    }
    bool all_ended = wait_for_all(sink, counted, start + limit) == WaitAllResult::ended;
    // With nothing counted to wait for, an open-ended sampler still gets its period.
    if (counted.empty()) {
      wait_a_while(threads_of(open), std::min(start + limit, start + counted_sampling_ms(run)));
    }
    // The driver ends the workers of a lost report with the run.
    if (report_lost()) return std::nullopt;
    all_ended = end_open_ended(sink, open) && all_ended;
    if (!all_ended) {
      report_error(
          sink,
          "WARNING: All background threads have not yet returned. Attempting to kill those still "
          "running...\n");
      end = kill_hung_workers(sink);
    }
  }
  clear_worker_table();
  if (end) return end;
  platform().sleep_ms(kAfterWaitPauseMs);
  return std::nullopt;
}

std::vector<std::shared_ptr<const BackgroundWorker>> worker_snapshot() {
  std::vector<std::shared_ptr<const BackgroundWorker>> workers;
  for (const std::shared_ptr<WorkerSlot>& slot : table().slots()) {
    if (slot && slot->worker) workers.push_back(slot->worker);
  }
  return workers;
}

}  // namespace orvex
