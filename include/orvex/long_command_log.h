// Foreground commands that ran long, for the end of the run: lanes record
// at the same time, so the list and its lock go together, and its limit is
// kept here.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "orvex/limits.h"

namespace orvex {

struct LongCommand {
  std::string command;
  std::string target;
  int iteration = 0;
  int total_time = 0;
};

class LongCommandLog {
 public:
  // False, with nothing kept, once the log holds kLongCommands entries.
  bool add(LongCommand entry) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (entries_.size() >= limits::kLongCommands) return false;
    entries_.push_back(std::move(entry));
    return true;
  }
  std::vector<LongCommand> all() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return entries_;
  }
  std::size_t size() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return entries_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LongCommand> entries_;
};

}  // namespace orvex
