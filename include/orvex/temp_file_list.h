// The iteration's files for the report: lanes and background starts add to
// it while the main thread reads it, so the list and its lock go together.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace orvex {

class TempFileList {
 public:
  void add(std::string path) {
    std::lock_guard<std::mutex> hold(mutex_);
    paths_.push_back(std::move(path));
  }
  // The paths as they are now, in the order they were added.
  std::vector<std::string> all() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return paths_;
  }
  void clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    paths_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
};

}  // namespace orvex
