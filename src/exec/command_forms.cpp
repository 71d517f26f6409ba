#include "exec/command_forms.h"

#include "core/output.h"
#include "core/section_banner.h"
#include "core/shell_dialect.h"
#include "core/time_stamps.h"
#include "exec/command_lines.h"
#include "exec/long_commands.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {

// Runs a complete line with its banner, timing and epoch lines.
RunOutcome run_timed(const CommandSink& sink, const std::string& command, const std::string& line,
                     const std::string& target, const ControllerRecord* controller) {
  print_command_banner(sink, command);
  long long before = current_time();
  RunOutcome outcome = run_process(sink, line, controller);
  if (outcome == RunOutcome::kill_failed || outcome == RunOutcome::report_lost) return outcome;
  long long seconds = current_time() - before;
  report(sink, format("\nEXE-TIME of: %s : %lld seconds\n", command.c_str(), seconds));
  report(sink, epoch_line());
  report(sink, "\n");
  note_command_seconds(sink, command, target, seconds);
  return outcome;
}

}  // namespace

RunOutcome run_controller_command(const CommandSink& sink, const ControllerRecord& controller,
                                  const std::string& command) {
  if (settings().pretend) {
    if (shell(sink, dialect().echo("Filer: " + command)) < 0 && report_lost()) {
      return RunOutcome::report_lost;
    }
    return RunOutcome::completed;
  }
  return run_timed(sink, command, foreground_line(controller, command, sink.error_log()),
                   controller.name, &controller);
}

HostCommand type_file_command(const std::string& path) {
  return {"type " + path, dialect().type_command(command_path(path))};
}

RunOutcome run_host_command(const CommandSink& sink, const std::string& command) {
  return run_host_command(sink, HostCommand{command, command});
}

RunOutcome run_host_command(const CommandSink& sink, const HostCommand& command) {
  if (settings().pretend) {
    // The echo is itself a line the interpreter reads: a path holding & must
    // stay in its quotes there.
    if (shell(sink, dialect().echo("Host: " + command.run)) < 0 && report_lost()) {
      return RunOutcome::report_lost;
    }
    return RunOutcome::completed;
  }
  return run_timed(sink, command.shown, host_foreground_line(command.run, sink.error_log()),
                   process_state().host_name, nullptr);
}

void print_command_banner(const CommandSink& sink, const std::string& command) {
  std::string shown = command.substr(0, limits::kCommandLine);
  replace_all(shown, process_state().temp_dir, "..." + dialect().separator());
  report(sink, section_banner(sink.section_label(), shown));
}

void replace_all(std::string& buffer, const std::string& old_text, const std::string& new_text) {
  // find matches an empty string at every position, and with an empty new_text the loop would
  // never move on.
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
