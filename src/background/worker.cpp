#include "background/worker.h"

#include <memory>

#include "core/masking.h"
#include "core/output.h"
#include "core/shell_dialect.h"
#include "core/time_stamps.h"
#include "exec/command_lines.h"
#include "exec/process_runner.h"
#include "orvex/process_state.h"
#include "platform/platform.h"

namespace orvex {

namespace {

// A wait or sleep in pieces, so that no platform value can overflow; the
// loop between pieces takes no lock.
constexpr long long kPieceMs = 3600000;
// While the main thread ends a child or the thread, the worker stands still.
constexpr unsigned long kStandStillMs = 1;

constexpr int phase_value(WorkerPhase p) { return static_cast<int>(p); }

// busy -> idle. Only the worker leaves busy, so a plain store suffices.
void become_idle(WorkerControl& control) {
  control.phase.store(phase_value(WorkerPhase::idle));
}

// idle -> busy, after a kill in progress has finished. False when the worker
// must stop. A claimed worker stays in this wait, which holds no lock, until
// the main thread has ended the thread or given up on it.
bool become_busy(WorkerControl& control) {
  for (;;) {
    int expected = phase_value(WorkerPhase::idle);
    if (control.phase.compare_exchange_strong(expected, phase_value(WorkerPhase::busy))) {
      return !control.stop.load();
    }
    if (expected == phase_value(WorkerPhase::killing)) {
      platform().sleep_ms(kStandStillMs);
      continue;
    }
    while (control.phase.load() == phase_value(WorkerPhase::claimed)) {
      platform().sleep_ms(kStandStillMs);
    }
    return false;
  }
}

// Once the Ctrl-C handler owns the run it collects the workers' files and
// removes the temp directory: a worker's later line would write into a
// folder that is gone, after the handler's last message.
// A lost report takes nothing more, so nothing more is sampled for it.
bool run_is_ending(const WorkerControl& control) {
  return control.stop.load() || process_state().handler_running.load() || report_lost();
}

}  // namespace

const CommandSink& background_sink() { return process_state().run_output; }

bool worker_command(BackgroundWorker& worker, const std::string& line, WorkerCommandEnd* end) {
  WorkerControl& control = worker.control;
  const std::string display = masked(line);
  const CommandSink& sink = background_sink();
  // Started as foreground commands are, so that a refused start under load
  // loses no sampler's rows or stamps without a line in the error log.
  for (std::size_t retry = 0;; ++retry) {
    if (run_is_ending(control)) return false;
    ChildStart start = start_with_retries(sink, [&] { return platform().start_interpreter(line); }, display);
    if (!start.child) return !control.stop.load();
    // Busy: the main thread cannot end this child before it is waited on.
    control.child_ended.store(false);
    control.child.store(start.child.get());
    become_idle(control);
    // The command time-out does not apply: a sampler lasts the whole period,
    // and one that outlasts the main thread's limit is ended from there.
    while (start.child->wait(static_cast<unsigned long>(kPieceMs)) ==
           ChildProcess::Wait::timed_out) {
    }
    bool go_on = become_busy(control);
    control.child.store(nullptr);
    if (end != nullptr) {
      end->status = start.child->exit_code();
      end->ended_by_run = control.child_ended.load() || run_is_ending(control) || report_lost();
    }
    if (!go_on || !again_after_unstarted_client(sink, *start.child, retry, display)) return go_on;
  }
}

bool worker_client_command(BackgroundWorker& worker, const std::string& line) {
  WorkerCommandEnd end;
  const bool went_on = worker_command(worker, line, &end);
  if (!went_on || end.ended_by_run || !client_was_ended(end.status) || worker.loss_named ||
      worker.controller == nullptr) {
    return went_on;
  }
  worker.loss_named = true;
  const std::string display = masked(line);
  note_data_lost(background_sink(),
                 "sampler '" + command_in_line(display, *worker.controller) + "' on " +
                     worker.controller->name + " ended before its period",
                 ": its client was ended (" + display + ")");
  return went_on;
}

bool worker_sleep(BackgroundWorker& worker, long long ms) {
  WorkerControl& control = worker.control;
  if (run_is_ending(control)) return false;
  become_idle(control);
  while (ms > 0) {
    unsigned long piece = static_cast<unsigned long>(ms < kPieceMs ? ms : kPieceMs);
    platform().sleep_ms(piece);
    ms -= piece;
  }
  return become_busy(control);
}

bool append_begin_stamp(BackgroundWorker& worker, const std::string& path) {
  return worker_command(worker, dialect().echo("Begin: " + gmt_stamp(background_sink()) + " ") +
                                    ">> " + command_path(path));
}

bool append_end_stamp(BackgroundWorker& worker, const std::string& path) {
  return worker_command(worker, dialect().echo("End: " + gmt_stamp(background_sink()) + " ") +
                                    ">> " + command_path(path));
}

void worker_trace(const BackgroundWorker& worker, const std::string& text) {
  if (worker.run != nullptr && worker.run->debug) {
    report_error(background_sink(), "DEBUG: " + text + "\n");
  }
}

unsigned long end_worker(BackgroundWorker& worker) {
  worker.control.phase.store(phase_value(WorkerPhase::done));
  return 0;
}

bool enter_worker(BackgroundWorker& worker) { return become_busy(worker.control); }

}  // namespace orvex
