#include "core/error_log.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/main_thread_gate.h"
#include "core/output.h"
#include "core/time_stamps.h"
#include "core/whole_write.h"
#include "orvex/process_state.h"
#include "platform/platform.h"

namespace orvex {

namespace {

constexpr int kOpenAttempts = 5;
constexpr unsigned long kRetryMs = 20;

// What one append came to: written, refused by the file (its system reason
// then), or the log not opened (held by a child for the moment).
struct Appended {
  bool written = false;
  std::string refusal;  // empty unless the file took the open and not the text
};

// The system's words for a refused write: the platform's, else the C
// library's.
std::string refusal_reason(const WriteRefusal& refusal) {
  if (refusal.code != 0) {
    return format("%s (0x%lx)", platform().error_message(refusal.code).c_str(), refusal.code);
  }
  return std::strerror(refusal.c_error != 0 ? refusal.c_error : EIO);
}

// Binary mode: every line ends in CR LF on every host, exactly once. A
// write the file system refuses (a full disk) leaves no piece of a line
// behind: the log goes back to its size before, so that what follows it
// never reads as the rest of a cut line.
Appended append(const std::string& path, const std::string& text) {
  Appended result;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (attempt > 0) platform().sleep_ms(kRetryMs);
    std::FILE* log = std::fopen(path.c_str(), "abN");
    if (log == nullptr) continue;
    // Unbuffered, so that a refusal is seen at the write that met it.
    std::setvbuf(log, nullptr, _IONBF, 0);
    long before = -1;
    if (std::fseek(log, 0, SEEK_END) == 0) before = std::ftell(log);
    const std::optional<WriteRefusal> refused = write_whole(log, text);
    std::string reason = refused ? refusal_reason(*refused) : std::string();
    const bool closed = std::fclose(log) == 0;
    if (!refused && closed) {
      result.written = true;
      return result;
    }
    if (reason.empty()) reason = refusal_reason(WriteRefusal{platform().last_error(), errno});
    if (before >= 0) {
      std::error_code ignored;
      std::filesystem::resize_file(path, static_cast<std::uintmax_t>(before), ignored);
    }
    result.refusal = reason;
    return result;
  }
  return result;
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
bool append_in_order(const std::string& path, const std::string& text, std::string& refusal) {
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
    const Appended appended = append(path, batch);
    taken = appended.written;
    hold.lock();
    // A writer that took over has written these lines too.
    if (queue.writer != me) return false;
    if (taken) queue.lines.erase(queue.lines.begin(), queue.lines.begin() + count);
    if (!appended.refusal.empty() && !queue.refusal_said) {
      queue.refusal_said = true;
      refusal = appended.refusal;
    }
  }
  queue.writing = false;
  hold.unlock();
  queue.let_go.notify_all();
  return taken;
}

// The first refusal is said once, on standard error, and the log's loss
// named; the log cannot hold a line about itself. The lines it refused stay
// queued and reach the report after the log's own text.
bool append_and_say(const CommandSink& sink, const std::string& path, const std::string& text) {
  std::string refusal;
  const bool taken = append_in_order(path, text, refusal);
  if (!refusal.empty()) {
    report_error(sink, "ERROR: The error log could not be written: " + refusal + "\n");
    process_state().tally.losses.add("error.log: the temp folder refused its lines (" + refusal +
                                     "), and with them the commands' own errors");
  }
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
  if (sink.lane() == nullptr || !append(sink.error_log(), line).written) {
    append_and_say(sink, path, line);
  }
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
  return append_and_say(process_state().run_output, path, text);
}

bool flush_error_log() {
  const std::string path = process_state().error_log;
  if (path.empty()) return true;
  return append_and_say(process_state().run_output, path, std::string());
}

std::string take_unwritten_error_log_lines() {
  ErrorLogQueue& queue = process_state().error_log_queue;
  std::lock_guard<std::mutex> hold(queue.mutex);
  if (queue.writing) return std::string();
  std::string text;
  for (const std::string& line : queue.lines) text += line;
  queue.lines.clear();
  return text;
}

}  // namespace orvex
