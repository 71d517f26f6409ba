#include "core/lane_output.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/output.h"
#include "core/whole_write.h"

namespace orvex {

namespace {

// Made empty, then appended to: the children append to the same file, and
// each of our writes must land after their text. "N": the children of other
// lanes must not inherit it.
std::FILE* open_unbuffered(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "wN");
  if (stream == nullptr) return nullptr;
  std::fclose(stream);
  stream = std::fopen(path.c_str(), "aN");
  // Unbuffered: each of our writes lands before the next child's text.
  if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

}  // namespace

// The paths are built from prefix_, so it must stay declared before them: a prefix ending in "a_"
// gives "a_out", "a_err" and "a_error.log".
LaneOutput::LaneOutput(std::string prefix, bool holds_when_interrupted)
    : prefix_(std::move(prefix)),
      report_path_(prefix_ + "out"),
      errors_path_(prefix_ + "err"),
      error_log_path_(prefix_ + "error.log"),
      holds_when_interrupted_(holds_when_interrupted) {}

LaneOutput::~LaneOutput() { close(); }

bool LaneOutput::open() {
  std::lock_guard<std::mutex> hold(mutex_);
  // A lane frozen before it began makes no files the temp folder would keep.
  if (frozen_.load()) return false;
  report_ = open_unbuffered(report_path_);
  errors_ = open_unbuffered(errors_path_);
  std::FILE* log = std::fopen(error_log_path_.c_str(), "wbN");
  if (log != nullptr) std::fclose(log);
  return report_ != nullptr && errors_ != nullptr && log != nullptr;
}

unsigned long LaneOutput::write(bool to_error, std::string_view text) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (frozen_.load()) {
    hold.unlock();
    hold_forever();
  }
  std::FILE* stream = to_error ? errors_ : report_;
  if (stream == nullptr || text.empty()) return 0;
  const std::optional<WriteRefusal> refused = write_whole(stream, text);
  if (!refused || to_error) return 0;
  // The lane's report file is the report's text: what it refused is lost.
  if (refused->code != 0) return refused->code;
  return platform().write_refusal_code(refused->c_error);
}

void LaneOutput::freeze() {
  std::lock_guard<std::mutex> hold(mutex_);
  frozen_ = true;
  // Under the lock: the lane cannot let go of a child's handle meanwhile.
  for (unsigned long pid : children_) platform().end_process_tree(pid);
}

std::optional<ChildStart> LaneOutput::start_child(const std::function<ChildStart()>& start) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (frozen_.load()) return std::nullopt;
  ChildStart started = start();
  if (started.child) children_.push_back(started.child->pid());
  return started;
}

void LaneOutput::child_done(unsigned long pid) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = std::find(children_.begin(), children_.end(), pid);
  if (it != children_.end()) children_.erase(it);
}

void LaneOutput::close() {
  std::lock_guard<std::mutex> hold(mutex_);
  for (std::FILE** stream : {&report_, &errors_}) {
    // Nulling each pointer lets the destructor close again after an explicit close().
    if (*stream != nullptr) std::fclose(*stream);
    *stream = nullptr;
  }
}

bool copy_file_to_stream(const CommandSink& sink, const std::string& path, bool to_error) {
  std::FILE* stream = std::fopen(path.c_str(), "rbN");
  if (stream == nullptr) return false;
  std::vector<char> buffer(1 << 16);
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), stream)) > 0) {
    if (!to_error && report_lost()) break;
    unsigned long error = platform().write_raw(to_error, buffer.data(), got);
    if (!to_error) note_report_write(sink, error);
  }
  std::fclose(stream);
  return true;
}

ChildStreams child_streams(const CommandSink& sink) {
  if (sink.lane() != nullptr) return sink.lane()->child_streams();
  return {};
}

void hold_forever() {
  for (;;) platform().sleep_ms(1000);
}

}  // namespace orvex
