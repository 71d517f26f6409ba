#include "core/error_log.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/main_thread_gate.h"
#include "core/output.h"
#include "core/time_stamps.h"
#include "orvex/process_state.h"
#include "platform/platform.h"

namespace orvex {

namespace {

constexpr int kOpenAttempts = 5;
constexpr unsigned long kRetryMs = 20;

// Binary mode: every line ends in CR LF on every host, exactly once.
bool append(const std::string& path, const std::string& text) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (attempt > 0) platform().sleep_ms(kRetryMs);
    if (std::FILE* log = std::fopen(path.c_str(), "abN")) {
      bool written = std::fwrite(text.data(), 1, text.size(), log) == text.size();
      return std::fclose(log) == 0 && written;
    }
  }
  return false;
}

long long steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Writes the queued lines, `text` last; whatever the log refuses stays
// queued. One thread appends at a time; one that finds another appending
// leaves its text to it and waits for it at most the patience, so nothing
// waits for ever and nothing is lost. A writer ended in the middle of its
// append would stop the log for good: it is taken over. True when no line
// is left queued.
bool append_in_order(const std::string& path, const std::string& text) {
  ErrorLogQueue& queue = process_state().error_log_queue;
  std::unique_lock<std::mutex> hold(queue.mutex);
  if (!text.empty()) queue.lines.push_back(text);
  if (queue.writing) {
    if (!queue.let_go.wait_for(hold, queue.patience, [&] { return !queue.writing; }) &&
        steady_ms() - queue.batch_started_ms < queue.abandoned_after.count()) {
      return false;
    }
    if (!queue.writing) return queue.lines.empty();
  }
  queue.writing = true;
  const unsigned long long me = ++queue.writer;
  bool taken = true;
  while (!queue.lines.empty() && taken) {
    const std::size_t count = queue.lines.size();
    std::string batch;
    for (std::size_t k = 0; k < count; ++k) batch += queue.lines[k];
    queue.batch_started_ms = steady_ms();
    // The lines stay queued while they are written: ours follow them.
    hold.unlock();
    taken = append(path, batch);
    hold.lock();
    // A writer that took over has written these lines too.
    if (queue.writer != me) return false;
    if (taken) queue.lines.erase(queue.lines.begin(), queue.lines.begin() + count);
  }
  queue.writing = false;
  hold.unlock();
  queue.let_go.notify_all();
  return taken;
}

}  // namespace

void log_error(const CommandSink& sink, const std::string& message) {
  pass_gate(sink);
  const std::string path = process_state().error_log;
  if (path.empty()) return;
  const std::string line = gmt_stamp(sink) + " : " + message + " \r\n";
  // A lane's lines stay with its children's errors in the lane's log; a
  // line that file refuses goes to the run's log, late but not lost.
  if (sink.lane() == nullptr || !append(sink.error_log(), line)) append_in_order(path, line);
  flush_all();
}

bool merge_lane_error_log(const std::string& lane_log) {
  const std::string path = process_state().error_log;
  std::FILE* stream = std::fopen(lane_log.c_str(), "rbN");
  if (stream == nullptr || path.empty()) {
    if (stream != nullptr) std::fclose(stream);
    return false;
  }
  std::string text;
  std::vector<char> buffer(1 << 16);
  std::size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), stream)) > 0) {
    text.append(buffer.data(), got);
  }
  std::fclose(stream);
  return append_in_order(path, text);
}

bool flush_error_log() {
  const std::string path = process_state().error_log;
  if (path.empty()) return true;
  return append_in_order(path, std::string());
}

}  // namespace orvex
