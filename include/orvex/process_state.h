// The process-wide records of a run, kept in one place so that a test can
// start from a clean slate with reset_process_state(). They are the run's
// own, not one command's: the Ctrl-C handler's thread ends the run from
// them (temp directory, error log, iteration, the handler's flags), every
// writer shares the report's fate and the log's queue, and the closing
// summary counts from any thread. Records that several threads change are
// classes that hold their own lock; what one command writes to is its
// CommandSink.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/long_command_log.h"
#include "orvex/run_settings.h"
#include "orvex/service_flags.h"
#include "orvex/temp_file_list.h"
#include "orvex/worker_table.h"

namespace orvex {

// The two lists of command templates a catalogue collects for the tanvels.
struct TanvelCommandLists {
  std::vector<std::string> config;
  std::vector<std::string> perf;
};

// Data the run lost on the way, named for the summary; added to from any
// thread, read once the run's threads are done.
class LossList {
 public:
  void add(std::string what) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(what));
  }
  std::vector<std::string> items() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
  }
  bool empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> items_;
};

// What the run met, for its closing summary; counted from any thread.
struct RunTally {
  std::atomic<int> iterations_run{0};
  std::atomic<int> commands_failed{0};     // could not be started
  std::atomic<int> commands_timed_out{0};  // ended at their limit
  std::atomic<int> commands_excluded{0};
  std::atomic<int> workers_ended{0};       // counted workers ended at the wait's limit
  // Controllers whose POSTSTATS section of the latest iteration closed in
  // the report: what reached it when it was lost on the way.
  std::atomic<int> controllers_reported{0};
  std::atomic<bool> summary_said{false};   // printed once, whichever way the run ends
  // What the report should hold and does not, each named once ("sampler
  // vif stat on c1 ended before its period"); a run with any ends with
  // status 1 however far it got.
  LossList losses;
};

// The error log's lines on their way in, appended by one thread at a time;
// core/error_log alone looks inside.
struct ErrorLogQueue {
  std::mutex mutex;
  std::condition_variable let_go;    // the writer has stopped
  std::deque<std::string> lines;     // not yet in the log, oldest first; under mutex
  bool writing = false;              // a thread is appending; under mutex
  unsigned long long writer = 0;     // which writer holds it, counted up; under mutex
  long long batch_started_ms = 0;    // steady clock, when its append began; under mutex
  // How long a thread waits for another's append before leaving its line
  // to that writer.
  std::chrono::milliseconds patience{2000};
  // One append is a few opens and short sleeps: a writer that has been at
  // one this long was ended in the middle of it, and is taken over.
  std::chrono::milliseconds abandoned_after{30000};
  bool refusal_said = false;         // a write the log refused was said; under mutex
};

// The run's wiring: what main installs at start-up from the floors above
// for the ones below to call; null for none.
struct InstalledHooks {
  // True when the calling thread, working for the sink, must stop for good.
  using Gate = bool (*)(const CommandSink& sink);
  // Notes a stats command line that a controller ran, for its stop later.
  using StatsCommandHook = void (*)(const CommandSink& sink, const ControllerRecord* controller,
                                    const std::string& line);
  std::atomic<Gate> gate{nullptr};
  std::atomic<StatsCommandHook> stats_command{nullptr};
};

// The main thread's child and the lock its starts hold against a take-over
// by the Ctrl-C handler; core/main_thread_gate alone looks inside.
struct MainThreadMarks {
  std::shared_mutex start_step;
  std::mutex child_lock;                // guards child's changes
  std::atomic<unsigned long> child{0};  // 0: none
};

// A record of a floor above this header's, owned by the run and made on
// first use; each slot has one accessor, which names the record's type.
class HigherFloorRecord {
 public:
  template <typename Record>
  Record& get() {
    std::call_once(made_, [this] { record_ = std::make_shared<Record>(); });
    return *static_cast<Record*>(record_.get());
  }

 private:
  std::once_flag made_;
  std::shared_ptr<void> record_;
};

struct ProcessState {
  InstalledHooks hooks;
  MainThreadMarks main_thread;
  HigherFloorRecord ssh_shares;         // exec/ssh_shares
  HigherFloorRecord lane_sets;          // app/lanes
  RunSettings settings;
  std::string host_name;
  ControllerTable controllers;
  ServiceFlags service_flags;
  // Written by the main thread, read by workers and the Ctrl-C handler.
  std::atomic<int> current_iteration{0};

  // The arguments as typed, in UTF-8, argv's indices; empty where the
  // platform has no such form.
  std::vector<std::string> arguments_utf8;
  std::string temp_dir;                 // ends in a backslash
  std::string error_log;
  // The main run's: the process's streams, the run's error log, scratch
  // files in the temp directory, the process's service flags.
  CommandSink run_output{nullptr, error_log, temp_dir, service_flags};
  ErrorLogQueue error_log_queue;
  TempFileList temp_files;              // this iteration's files for the report
  std::vector<std::string> left_out;    // controllers --skip_unreachable left out, in -f order
  LongCommandLog long_commands;

  TanvelCommandLists tanvel_lists;       // of the current controller and phase

  WorkerTable workers;                  // this iteration's threads, in start order
  long long run_start = 0;
  long long run_deadline = 0;
  std::atomic<bool> in_sampling_wait{false};
  std::atomic<bool> handler_running{false};  // the Ctrl-C handler owns the run
  // From a Ctrl-C on, the moment (monotonic ms) by which every controller
  // command has ended; 0 before.
  std::atomic<long long> controller_commands_until_ms{0};
  // The system's error of the first write the report refused; 0 while every
  // write got through.
  std::atomic<unsigned long> report_write_error{0};
  bool gmon_prepared = false;           // profile folder emptied once per run
  // Why the run's processes would outlive a hard kill of ours: the system's
  // error when they could not be contained, 0 when they are.
  unsigned long containment_error = 0;
  RunTally tally;
};

ProcessState& process_state();
// A fresh run's records, hooks included, and the calling thread no longer
// the main thread; for tests, once the run's threads are done.
void reset_process_state();

// The run's settings, read-only once the command line is parsed.
inline const RunSettings& settings() { return process_state().settings; }
// The one way to change them: the command line's parsing, the plink check
// before the first controller is reached, the driver's switch of perf_only
// between iterations, and tests.
inline RunSettings& settings_to_set() { return process_state().settings; }

}  // namespace orvex
