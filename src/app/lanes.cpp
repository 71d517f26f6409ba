#include "app/lanes.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/error_log.h"
#include "core/lane_output.h"
#include "core/main_thread_gate.h"
#include "core/output.h"
#include "core/thread_wait.h"
#include "platform/platform.h"

namespace orvex {

namespace {

// One controller's run in a lane.
struct LaneSlot {
  ControllerRecord* record = nullptr;
  std::unique_ptr<LaneOutput> output;
  ServiceFlags flags;
  std::unique_ptr<CommandSink> sink;  // over output and flags
  TanvelCommandLists tanvel_lists;
  MaybeEnd end;
  std::string failure;   // why the lane could not run, for standard error
  bool started = false;  // under LaneSet::mutex
  bool done = false;     // under LaneSet::mutex
};

struct LaneSet {
  std::vector<LaneSlot> slots;
  ControllerBody body;  // a copy: held lanes may outlive the caller's

  std::mutex mutex;                 // guards next, cancelled, started, done
  std::condition_variable changed;  // a slot is done
  std::size_t next = 0;             // the next slot a lane takes
  bool cancelled = false;           // no lane takes another slot

  // The main thread and the Ctrl-C handler copy slots; one at a time, and
  // none after the handler has stopped the set.
  std::mutex copying;
  std::size_t copied = 0;
  bool stopped = false;
};

// The set the lanes of the running phase belong to, for the Ctrl-C handler,
// and the sets of runs that ended early: their held lanes may still look at
// them, so they are kept as long as the process state, which a run never
// ends (a test's, only once its threads are joined). The lock keeps the
// running set alive while the handler copies from it.
class LaneSets {
 public:
  // The set is the handler's to stop only while its phase runs.
  void begin(LaneSet* set) {
    std::lock_guard<std::mutex> hold(mutex_);
    running_ = set;
  }
  // However the phase ends, a set that has ended is not stopped or copied
  // again; one whose run ended early is kept.
  void end(LaneSet* set, bool ended_early) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (running_ == set) running_ = nullptr;
    if (ended_early) ended_.emplace_back(set);
  }
  // Calls act on the running set, if any, under the lock.
  template <typename Act>
  void with_running(Act act) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (running_ != nullptr) act(*running_);
  }

 private:
  std::mutex mutex_;
  LaneSet* running_ = nullptr;
  std::vector<std::unique_ptr<LaneSet>> ended_;
};

// Kept with the process state, which is never destroyed while the process
// runs: a held lane or the handler may look at the sets while it exits.
LaneSets& lane_sets() { return process_state().lane_sets.get<LaneSets>(); }

// The set is the running one while the scope lives.
class RunningSet {
 public:
  explicit RunningSet(LaneSet* set) : set_(set) { lane_sets().begin(set); }
  ~RunningSet() { lane_sets().end(set_, ended_early_); }
  RunningSet(const RunningSet&) = delete;
  RunningSet& operator=(const RunningSet&) = delete;
  void ended_early() { ended_early_ = true; }

 private:
  LaneSet* set_;
  bool ended_early_ = false;
};

// The slot's error log into the run's, its report file onto standard
// output, then its progress onto standard error. It runs under the copying
// lock, which the Ctrl-C handler takes: nothing here may stop at the gate.
void copy_slot(const CommandSink& run_sink, const LaneSlot& slot) {
  flush_all();
  merge_lane_error_log(slot.output->error_log_path());
  copy_file_to_stream(run_sink, slot.output->report_path(), false);
  copy_file_to_stream(run_sink, slot.output->errors_path(), true);
  if (!slot.failure.empty()) platform().write_raw(true, slot.failure.data(), slot.failure.size());
}

void run_slot(LaneSet& set, LaneSlot& slot) {
  LaneOutput& output = *slot.output;
  if (output.open()) {
    slot.end = set.body(*slot.record, slot.flags, slot.tanvel_lists, *slot.sink);
  } else if (output.frozen()) {
    // Stopped before it began: nothing failed that the operator must hear of.
    slot.end = RunEnd::failed_keeping_temp();
  } else {
    slot.failure =
        "Fatal: Couldn't create " + output.report_path() + " for " + slot.record->name + ".\n";
    slot.end = RunEnd::failed_keeping_temp();
  }
  output.close();
}

unsigned long lane_body(LaneSet& set) {
  for (;;) {
    LaneSlot* slot = nullptr;
    {
      std::lock_guard<std::mutex> hold(set.mutex);
      if (set.cancelled || set.next == set.slots.size()) return 0;
      slot = &set.slots[set.next++];
      slot->started = true;
    }
    run_slot(set, *slot);
    {
      std::lock_guard<std::mutex> hold(set.mutex);
      slot->done = true;
    }
    set.changed.notify_all();
  }
}

// Waits for slot k and copies it; false once the handler has the set.
bool copy_when_done(const CommandSink& run_sink, LaneSet& set, std::size_t k) {
  {
    std::unique_lock<std::mutex> hold(set.mutex);
    set.changed.wait(hold, [&] { return set.slots[k].done; });
  }
  pass_gate(run_sink);
  std::lock_guard<std::mutex> hold(set.copying);
  if (set.stopped) return false;
  copy_slot(run_sink, set.slots[k]);
  set.copied = k + 1;
  return true;
}

// A run that ends early ends the other lanes where they are, and the
// children they wait for with their trees (freezing does); nobody else's.
void cancel(LaneSet& set) {
  {
    std::lock_guard<std::mutex> hold(set.mutex);
    set.cancelled = true;
  }
  for (LaneSlot& slot : set.slots) {
    slot.output->freeze();
    // A held lane's open files would keep the temp folder from going.
    slot.output->close();
  }
}

MaybeEnd run_in_lanes(const CommandSink& run_sink, LaneSet& set, int width) {
  const std::string& temp = process_state().temp_dir;
  bool holds = !process_state().handler_running.load();
  for (std::size_t k = 0; k < set.slots.size(); ++k) {
    LaneSlot& slot = set.slots[k];
    slot.output = std::make_unique<LaneOutput>(temp + "lane" + std::to_string(k + 1) + ".", holds);
    slot.sink = std::make_unique<CommandSink>(slot.output.get(), slot.output->error_log_path(),
                                              slot.output->prefix(), slot.flags);
  }
  std::vector<std::unique_ptr<WorkerThread>> lanes;
  std::size_t wanted = std::min(set.slots.size(), static_cast<std::size_t>(width));
  for (std::size_t i = 0; i < wanted; ++i) {
    std::unique_ptr<WorkerThread> lane = platform().start_thread([&set] { return lane_body(set); });
    if (lane) lanes.push_back(std::move(lane));
  }
  // Without a single lane the controllers still run, on this thread.
  if (lanes.empty()) lane_body(set);

  MaybeEnd end;
  for (std::size_t k = 0; k < set.slots.size(); ++k) {
    if (!copy_when_done(run_sink, set, k)) hold_forever();
    if (set.slots[k].end) {
      end = set.slots[k].end;
      cancel(set);
      return end;
    }
  }
  std::vector<WorkerThread*> waited;
  for (auto& lane : lanes) waited.push_back(lane.get());
  wait_all_threads(platform(), waited, kNoDeadline);
  return std::nullopt;
}

}  // namespace

MaybeEnd for_each_controller(CommandSink& run_sink, const ControllerBody& body) {
  ProcessState& state = process_state();
  std::vector<ControllerRecord>& records = state.controllers.records;
  if (settings().parallel <= 1 || records.size() < 2) {
    for (ControllerRecord& record : records) {
      if (MaybeEnd end = body(record, state.service_flags, state.tanvel_lists, run_sink)) {
        return end;
      }
    }
    return std::nullopt;
  }
  // Ended runs leave their lanes held, never freed: the set lives as long
  // as the process may still look at it.
  LaneSet* set = new LaneSet;
  set->body = body;
  set->slots.resize(records.size());
  for (std::size_t k = 0; k < records.size(); ++k) set->slots[k].record = &records[k];
  {
    RunningSet running(set);
    if (MaybeEnd end = run_in_lanes(run_sink, *set, settings().parallel)) {
      running.ended_early();
      return end;
    }
  }
  // Later parts read the last controller's records, as after a run one by one.
  LaneSlot& last = set->slots.back();
  state.service_flags = last.flags;
  state.tanvel_lists = last.tanvel_lists;
  delete set;
  return std::nullopt;
}

void stop_lanes_and_copy(const CommandSink& run_sink) {
  lane_sets().with_running([&run_sink](LaneSet& set) {
    if (set.slots.empty() || !set.slots.front().output->holds_when_interrupted()) return;
    // Frozen lanes write no more; closed, their files can go with the temp
    // folder, and what they wrote is whole for the copy.
    for (LaneSlot& slot : set.slots) {
      slot.output->freeze();
      slot.output->close();
    }
    std::lock_guard<std::mutex> hold(set.copying);
    set.stopped = true;
    for (std::size_t k = set.copied; k < set.slots.size(); ++k) {
      bool started;
      {
        std::lock_guard<std::mutex> hold_slots(set.mutex);
        started = set.slots[k].started;
      }
      if (started) copy_slot(run_sink, set.slots[k]);
    }
  });
}

}  // namespace orvex
