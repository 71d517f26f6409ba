#include "exec/capture.h"

#include <cstring>

#include "exec/command_forms.h"
#include "exec/process_runner.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"
#include "platform/platform.h"
#include "run/output.h"

namespace orvex {

namespace {

std::FILE* open_or_die(const std::string& path) {
  // "N": children started while the capture is open must not inherit it.
  std::FILE* stream = std::fopen(path.c_str(), "rN");
  if (stream == nullptr) {
    report_error("Fatal: Couldn't open " + path + " for reading.\n");
    end_process(1);
  }
  return stream;
}

// A command that cannot start must not leave the previous capture's answer
// behind to be read as its own.
void empty_file(const std::string& path) {
  if (std::FILE* stream = std::fopen(path.c_str(), "wbN")) std::fclose(stream);
}

}  // namespace

std::FILE* capture_output(const std::string& command) {
  std::string path = process_state().temp_dir + "tmp.out";
  empty_file(path);
  shell_with_timeout(controller_command_line(command) + " > \"" + path + "\" 2> NUL");
  return open_or_die(path);
}

std::FILE* capture_listing(const std::string& path) {
  std::string listing = process_state().temp_dir + "lsout";
  empty_file(listing);
  const ControllerRecord& c = current_controller();
  shell_with_timeout(c.remote_prefix + "\"" + c.priv_prefix + " ls " + path + " " + c.priv_suffix +
                     "\" 2> \"" + listing + "\" ");
  return open_or_die(listing);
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

std::vector<std::string> capture_lines(const std::string& command) {
  std::vector<std::string> lines;
  std::FILE* stream = capture_output(command);
  std::string line;
  while (read_capture_line(stream, &line)) lines.push_back(line);
  close_capture(stream);
  return lines;
}

}  // namespace orvex
