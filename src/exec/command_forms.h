// Foreground commands with their banners, EXE-TIME and epoch lines, and the
// pretend-mode echo.
#pragma once

#include <string>

#include "exec/process_runner.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"

namespace orvex {

// Runs a command on the controller under the sink's section label, its
// banner, timing and output where the sink's text goes.
RunOutcome run_controller_command(const CommandSink& sink, const ControllerRecord& controller,
                                  const std::string& command);

// A host command as the report shows it and as the interpreter runs it.
// They differ only where a host path needs quotes to stay one word: the
// quotes stand in the line that runs, never in a banner or a timing line.
struct HostCommand {
  std::string shown;
  std::string run;
};

// A file typed into the report: shown as "type PATH" whatever the dialect,
// since the report's banners keep their form; run as the dialect's own
// command with the path quoted as needed.
HostCommand type_file_command(const std::string& path);

// Runs a command on the local host, as run_controller_command does.
RunOutcome run_host_command(const CommandSink& sink, const HostCommand& command);
RunOutcome run_host_command(const CommandSink& sink, const std::string& command);

// "=-=-=-=-=-= <label> =-=-=-=-=-= <command>" with the sink's label and the
// temp directory as "...\".
void print_command_banner(const CommandSink& sink, const std::string& command);

// Replaces every occurrence of old_text, never searching inserted text again;
// the result is cut at 1023 characters.
void replace_all(std::string& buffer, const std::string& old_text, const std::string& new_text);

}  // namespace orvex
