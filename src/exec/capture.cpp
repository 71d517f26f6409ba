#include "exec/capture.h"

#include <cstring>

#include "core/output.h"
#include "exec/command_lines.h"
#include "exec/process_runner.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {

// A capture whose command never started holds no answer of the controller's,
// and reading its empty file as one would give wrong data: the run ends.
Capture open_capture(const CommandSink& sink, const ControllerRecord& controller,
                     const std::string& what, const std::string& path, RunOutcome ran) {
  Capture capture;
  capture.end = run_end_after(ran);
  if (capture.end) return capture;
  if (ran == RunOutcome::not_started) {
    report_error(sink, "Fatal: Couldn't start \"" + what + "\" on " + controller.name +
                           " to read its output.\n");
    capture.end = RunEnd::failed_keeping_temp();
    return capture;
  }
  // "N": children started while the capture is open must not inherit it.
  capture.stream = std::fopen(path.c_str(), "rN");
  if (capture.stream == nullptr) {
    report_error(sink, "Fatal: Couldn't open " + path + " for reading.\n");
    capture.end = RunEnd::failed_keeping_temp();
  }
  return capture;
}

// A command that cannot start must not leave the previous capture's answer
// behind to be read as its own.
void empty_file(const std::string& path) {
  if (std::FILE* stream = std::fopen(path.c_str(), "wbN")) std::fclose(stream);
}

}  // namespace

Capture capture_output(const CommandSink& sink, const ControllerRecord& controller,
                       const std::string& command, const std::string& error_file) {
  std::string path = sink.scratch_prefix() + "tmp.out";
  empty_file(path);
  if (!error_file.empty()) empty_file(error_file);
  return open_capture(
      sink, controller, command, path,
      shell_with_timeout(sink, capture_line(controller, command, path, error_file), &controller));
}

std::vector<std::string> first_lines(const std::string& path, std::size_t most) {
  std::vector<std::string> lines;
  std::FILE* stream = std::fopen(path.c_str(), "rN");
  if (stream == nullptr) return lines;
  std::string line;
  while (lines.size() < most && read_capture_line(stream, &line)) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  std::fclose(stream);
  return lines;
}

Capture capture_listing(const CommandSink& sink, const ControllerRecord& controller,
                        const std::string& path) {
  std::string listing = sink.scratch_prefix() + "lsout";
  empty_file(listing);
  return open_capture(
      sink, controller, "ls " + path, listing,
      shell_with_timeout(sink, listing_line(controller, path, listing), &controller));
}

void close_capture(std::FILE* stream) {
  if (stream != nullptr) std::fclose(stream);
}

bool read_capture_line(std::FILE* stream, std::string* line) {
  char buffer[limits::kCaptureLine + 1];
  if (std::fgets(buffer, sizeof buffer, stream) == nullptr) return false;
  line->assign(buffer, std::strlen(buffer));
  return true;
}

CaptureLines capture_lines(const CommandSink& sink, const ControllerRecord& controller,
                           const std::string& command) {
  CaptureLines result;
  Capture capture = capture_output(sink, controller, command);
  result.end = capture.end;
  if (capture.stream == nullptr) return result;
  std::string line;
  while (read_capture_line(capture.stream, &line)) result.lines.push_back(line);
  close_capture(capture.stream);
  return result;
}

}  // namespace orvex
