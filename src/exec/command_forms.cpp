#include "exec/command_forms.h"

#include "exec/long_commands.h"
#include "exec/process_runner.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"
#include "platform/platform.h"
#include "run/output.h"
#include "run/time_stamps.h"

namespace orvex {

namespace {

// Characters after which cmd no longer reads a path as one word.
constexpr const char* kInterpreterSpecials = " \t&()[]{}^=;!'+,`~|<>";

// Runs a complete line with its banner, timing and epoch lines.
void run_timed(const std::string& command, const std::string& line, const std::string& target) {
  print_command_banner(command);
  long long before = current_time();
  run_process(line);
  long long seconds = current_time() - before;
  report(format("\nEXE-TIME of: %s : %lld seconds\n", command.c_str(), seconds));
  print_epoch();
  report("\n");
  if (seconds >= kLongCommandSeconds) {
    record_long_command(command, target, process_state().current_iteration,
                        static_cast<int>(seconds));
  }
}

}  // namespace

std::string command_path(const std::string& path) {
  if (path.find_first_of(kInterpreterSpecials) == std::string::npos) return path;
  return "\"" + path + "\"";
}

std::string controller_command_line(const std::string& command) {
  const ControllerRecord& c = current_controller();
  return c.remote_prefix + "\"" + c.priv_prefix + " " + command + " " + c.priv_suffix + "\"";
}

void run_controller_command(const std::string& command) {
  if (settings().pretend) {
    shell("echo Filer: " + command);
    return;
  }
  std::string line = "cmd /C \"" + controller_command_line(command) + " 2>>" +
                     command_path(process_state().error_log) + "\"";
  run_timed(command, line, current_controller().name);
}

void run_host_command(const std::string& command) {
  if (settings().pretend) {
    shell("echo Host: " + command);
    return;
  }
  std::string line =
      "cmd /C \"" + command + " 2>>" + command_path(process_state().error_log) + "\"";
  run_timed(command, line, process_state().host_name);
}

void print_command_banner(const std::string& command) {
  std::string shown = command.substr(0, limits::kCommandLine);
  replace_all(shown, process_state().temp_dir, "...\\");
  report("=-=-=-=-=-= " + process_state().section_label + " =-=-=-=-=-= " + shown + "\n");
}

void replace_all(std::string& buffer, const std::string& old_text, const std::string& new_text) {
  if (old_text.empty()) return;
  std::size_t at = 0;
  while ((at = buffer.find(old_text, at)) != std::string::npos) {
    buffer.replace(at, old_text.size(), new_text);
    at += new_text.size();
    if (buffer.size() > limits::kCommandLine) {
      buffer.resize(limits::kCommandLine);
      break;
    }
  }
}

}  // namespace orvex
