#include "core/error_log.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/lane_output.h"
#include "core/main_thread_gate.h"
#include "core/output.h"
#include "core/time_stamps.h"
#include "orvex/process_state.h"
#include "platform/platform.h"

namespace orvex {

namespace {

constexpr int kOpenAttempts = 5;
constexpr unsigned long kRetryMs = 20;
// A worker ended in the middle of an append must not stop the log for good.
constexpr auto kLockPatience = std::chrono::seconds(2);

std::timed_mutex g_lock;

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

// Writes the waiting lines and then `line`; whatever the log refuses waits.
bool append_in_order(const std::string& path, const std::string& line) {
  std::unique_lock<std::timed_mutex> lock(g_lock, kLockPatience);
  std::vector<std::string>& waiting_lines = process_state().error_log_waiting;
  if (!line.empty()) waiting_lines.push_back(line);
  if (waiting_lines.empty()) return true;
  std::string text;
  for (const std::string& waiting : waiting_lines) text += waiting;
  if (!append(path, text)) return false;
  waiting_lines.clear();
  return true;
}

}  // namespace

void log_error(const std::string& message) {
  pass_gate();
  const std::string path = process_state().error_log;
  if (path.empty()) return;
  const std::string line = gmt_stamp() + " : " + message + " \r\n";
  // A lane's lines stay with its children's errors in the lane's log; a
  // line that file refuses goes to the run's log, late but not lost.
  LaneOutput* lane = current_lane();
  if (lane == nullptr || !append(lane->error_log_path(), line)) append_in_order(path, line);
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
