// A lane runs one controller's phase beside the others, on a thread of its
// own. What the lane and its children write goes into the lane's own two
// files; the main thread copies them into the report, onto standard error
// and into the error log in table order, so all three read as if the
// controllers had run one after another.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvex/command_sink.h"
#include "platform/platform.h"

namespace orvex {

class LaneOutput {
 public:
  // The lane's files and scratch files are named by a path prefix: a folder
  // ending in a backslash, or a folder and the start of a name. A lane that
  // holds when interrupted stops at its next write or child start once the
  // Ctrl-C handler owns the run.
  LaneOutput(std::string prefix, bool holds_when_interrupted);
  ~LaneOutput();
  LaneOutput(const LaneOutput&) = delete;
  LaneOutput& operator=(const LaneOutput&) = delete;

  // Creates the lane's files empty; false when one cannot be made, or once
  // the lane is frozen.
  bool open();
  // Our own text, after whatever the lane's children wrote before it; the
  // system's error when the report file refused it, else 0.
  unsigned long write(bool to_error, std::string_view text);
  // No write or child start gets through from now on; a lane that tries is
  // held for good. The children the lane waits for are ended with their
  // whole trees, the interpreter and its client alike.
  void freeze();
  bool frozen() const { return frozen_.load(); }
  // Closes our streams; the files stay for copying.
  void close();

  ChildStreams child_streams() const { return {report_path_, errors_path_}; }
  const std::string& prefix() const { return prefix_; }
  const std::string& report_path() const { return report_path_; }
  const std::string& errors_path() const { return errors_path_; }
  // The lane's own error log: the command interpreter will not let two
  // children append to one file at the same time, so each lane keeps its
  // lines apart until they join the run's log, in table order.
  const std::string& error_log_path() const { return error_log_path_; }
  bool holds_when_interrupted() const { return holds_when_interrupted_; }

  // Starts a child the lane then waits for, unless the lane is frozen (then
  // nothing, and the caller is to be held once it has let go of its own
  // locks): a start and freeze() are one step against each other, so a
  // freeze either ends the child or no child starts. A run that ends early
  // ends the lanes' children, and theirs only.
  std::optional<ChildStart> start_child(const std::function<ChildStart()>& start);
  // The lane no longer waits for the child; called before its handle closes,
  // so that freeze() never ends a process that took over its id.
  void child_done(unsigned long pid);

 private:
  std::string prefix_;
  std::string report_path_;
  std::string errors_path_;
  std::string error_log_path_;
  bool holds_when_interrupted_;
  std::mutex mutex_;
  std::FILE* report_ = nullptr;
  std::FILE* errors_ = nullptr;
  std::atomic<bool> frozen_{false};
  // Under mutex_. Two while a timed-out child is being killed by a child.
  std::vector<unsigned long> children_;
};

// Copies a file onto standard output or error byte for byte; false when it
// cannot be read. A refused write to the report is noted for the sink.
bool copy_file_to_stream(const CommandSink& sink, const std::string& path, bool to_error);

// Where a child started for the sink writes: the lane's files, or our own
// streams.
ChildStreams child_streams(const CommandSink& sink);

// For a thread that must never go on.
[[noreturn]] void hold_forever();

}  // namespace orvex
