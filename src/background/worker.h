// One background worker: the record its thread works on, and the few ways a
// body reaches the system (a command, a sleep, a stamp line). Between the
// worker and the main thread there is one small handshake, so that the main
// thread can end a hung worker's children and, as a last resort, the thread
// itself, at a moment when the worker holds no lock that anyone needs.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/run_settings.h"

namespace orvex {

class ChildProcess;
class Platform;
struct BackgroundWorker;

// Which body a worker started by start_background_worker runs.
enum class WorkerKind : int {
  controller_command,  // one sampling command on the controller
  host_monitor,        // a host performance monitor
  stutter_statit,      // statit reports over the period
};

// A host monitor as its floor lists it: the word the worker traces, the
// file it fills in the host's folder, and the body that samples into that
// file through the platform given.
struct HostMonitor {
  const char* word;
  const char* file;
  void (*body)(BackgroundWorker& worker, Platform& system);
};

// Where a worker stands, as the main thread sees it.
enum class WorkerPhase : int {
  idle,       // not yet in its body, or waiting on a child or asleep: holds no lock
  busy,       // in our own code or the C library: may hold locks
  killing,    // the main thread is ending the child it waits on
  claimed,    // the main thread is about to end the thread; the worker must not move
  abandoned,  // the main thread is done with it; the worker writes nothing more
  done,       // the body has returned
};

// The handshake. Only the worker moves idle <-> busy; only the main thread
// moves idle -> killing -> idle and idle -> claimed -> abandoned.
// How far a sampler's body has come with its sampling command: an
// open-ended sampler is ended by ending that command's tree, never the
// stamp lines around it.
enum class SamplingStage : int { before, in_command, after };

struct WorkerControl {
  std::atomic<int> phase{static_cast<int>(WorkerPhase::idle)};
  std::atomic<int> sampling{static_cast<int>(SamplingStage::before)};
  std::atomic<bool> stop{false};                // the main thread wants the worker gone
  std::atomic<ChildProcess*> child{nullptr};    // the child waited on, while idle
  // The main thread ended that child; cleared by the worker at each start.
  std::atomic<bool> child_ended{false};
};

struct BackgroundWorker {
  std::string command;      // the sampling command, or a host monitor's word
  std::string output_path;  // the file the worker appends to
  const HostMonitor* monitor = nullptr;          // a host monitor's row, else none
  const ControllerRecord* controller = nullptr;  // none for host monitors
  const RunSettings* run = nullptr;              // lives for the whole run
  // Samples until it is ended: it has no count of its own, so the main
  // thread ends it once the counted workers are done.
  bool open_ended = false;
  bool loss_named = false;  // the worker's own: one loss a worker
  WorkerControl control;
};

// What every background thread writes to, whichever thread started it: the
// run's own streams and log, never a lane's (a lane's files are copied, and
// done with, while its workers may still write).
const CommandSink& background_sink();

// How a worker's command ended.
struct WorkerCommandEnd {
  std::optional<unsigned long> status;  // the interpreter's, once it ran
  bool ended_by_run = false;            // this run ended it, or is ending
};

// Runs a line through the command interpreter and waits for it without
// limit. False when the worker has been told to stop: the body must then
// return at once and write nothing more. A line that cannot start counts as
// a command that failed; the body goes on.
bool worker_command(BackgroundWorker& worker, const std::string& line,
                    WorkerCommandEnd* end = nullptr);

// worker_command for a line that reaches the worker's controller (a
// sampler's command, statit's begin or end, a profile's or trace's step):
// when its client was ended by anything but this run, the sampler ended
// before its period, and that loss is named once for the worker, by the
// controller command the line carries.
bool worker_client_command(BackgroundWorker& worker, const std::string& line);

// Sleeps; false when the worker has been told to stop, as above.
bool worker_sleep(BackgroundWorker& worker, long long ms);

// "echo Begin: <gmt stamp> >> PATH"; false as above.
bool append_begin_stamp(BackgroundWorker& worker, const std::string& path);
// "echo End: <gmt stamp> >> PATH"; false as above.
bool append_end_stamp(BackgroundWorker& worker, const std::string& path);

// "DEBUG: <text>\n" on standard error when the worker's run asks for it.
void worker_trace(const BackgroundWorker& worker, const std::string& text);

// Marks the body's end; the thread's exit code.
unsigned long end_worker(BackgroundWorker& worker);

// The thread's first step: false when the main thread claimed the worker
// before its body began (the body must not run).
bool enter_worker(BackgroundWorker& worker);

}  // namespace orvex
