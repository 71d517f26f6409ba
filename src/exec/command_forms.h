// The shapes of controller and host command lines, with their banners,
// EXE-TIME and epoch lines, and the pretend-mode echo.
#pragma once

#include <string>

namespace orvex {

// Runs a command on the current controller under the section label.
void run_controller_command(const std::string& command);
// Runs a command on the local host.
void run_host_command(const std::string& command);
// "=-=-=-=-=-= <label> =-=-=-=-=-= <command>" with the temp directory as "...\".
void print_command_banner(const std::string& command);

// `%s "%s %s %s"` for the current controller: prefix, then the quoted
// priv prefix, command and priv suffix.
std::string controller_command_line(const std::string& command);

// Replaces every occurrence of old_text, never searching inserted text again;
// the result is cut at 1023 characters.
void replace_all(std::string& buffer, const std::string& old_text, const std::string& new_text);

// A host path as it must stand in a command line: unchanged when the
// interpreter reads it as one word, otherwise in double quotes.
std::string command_path(const std::string& path);

}  // namespace orvex
