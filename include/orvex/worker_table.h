// The iteration's background threads, in start order. The main thread
// starts, waits for and clears them while the status line's thread looks
// at them, so the table and its lock go together.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace orvex {

// One started background thread and the worker it runs; defined by the
// background floor, which alone looks inside.
struct WorkerSlot;

class WorkerTable {
 public:
  void add(std::shared_ptr<WorkerSlot> slot) {
    std::lock_guard<std::mutex> hold(mutex_);
    slots_.push_back(std::move(slot));
  }
  // The slots as they are now; each stays alive while held.
  std::vector<std::shared_ptr<WorkerSlot>> slots() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return slots_;
  }
  std::size_t size() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return slots_.size();
  }
  bool empty() const { return size() == 0; }
  void clear() {
    // The slots close their threads' handles once out of the lock.
    std::vector<std::shared_ptr<WorkerSlot>> gone;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      gone.swap(slots_);
    }
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<WorkerSlot>> slots_;
};

}  // namespace orvex
