// The iteration's files for the report: lanes and background starts add to
// it while the main thread reads it, so the list and its lock go together.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace orvex {

// How a whole file of the list ends, as its producer writes it: what the
// file is checked for before it is typed into the report.
enum class FileEnd {
  unchecked,    // the producer's text has no known end (exports, trace copies)
  line_end,     // some text, the last line whole (a counter dump)
  begin_stamp,  // a "Begin:" stamp line first and last (samplers, monitors)
  end_stamp,    // an "End:" stamp line last (statit reports)
};

struct TempFile {
  std::string path;
  FileEnd end = FileEnd::unchecked;
};

class TempFileList {
 public:
  void add(std::string path, FileEnd end = FileEnd::unchecked) {
    std::lock_guard<std::mutex> hold(mutex_);
    files_.push_back({std::move(path), end});
  }
  // The paths as they are now, in the order they were added.
  std::vector<std::string> all() const {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> paths;
    for (const TempFile& file : files_) paths.push_back(file.path);
    return paths;
  }
  // The files with how each ends, in the same order.
  std::vector<TempFile> files() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return files_;
  }
  // How a listed file ends from now on (a worker ended at its limit has no
  // closing stamp to look for).
  void set_end(const std::string& path, FileEnd end) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (TempFile& file : files_) {
      if (file.path == path) file.end = end;
    }
  }
  void clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    files_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<TempFile> files_;
};

}  // namespace orvex
