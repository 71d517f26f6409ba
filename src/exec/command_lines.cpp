#include "exec/command_lines.h"

namespace orvex {

namespace {

// Characters after which cmd no longer reads a path as one word.
constexpr const char* kInterpreterSpecials = " \t&()[]{}^=;!'+,`~|<>";

}  // namespace

std::string command_path(const std::string& path) {
  if (path.find_first_of(kInterpreterSpecials) == std::string::npos) return path;
  // The client reads backslashes before a quote as escapes: a trailing run
  // is doubled so that it stays a run of backslashes and the quote closes.
  const std::size_t kept = path.find_last_not_of('\\') + 1;
  return "\"" + path + path.substr(kept) + "\"";
}

std::string controller_line(const ControllerRecord& c, const std::string& command) {
  return c.remote_prefix + "\"" + c.priv_prefix + " " + command + " " + c.priv_suffix + "\"";
}

std::string foreground_line(const ControllerRecord& c, const std::string& command,
                            const std::string& error_log) {
  return "cmd /C \"" + controller_line(c, command) + " 2>>" + command_path(error_log) + "\"";
}

std::string host_foreground_line(const std::string& command, const std::string& error_log) {
  return "cmd /C \"" + command + " 2>>" + command_path(error_log) + "\"";
}

std::string capture_line(const ControllerRecord& c, const std::string& command,
                         const std::string& capture_file, const std::string& error_file) {
  return controller_line(c, command) + " > \"" + capture_file + "\" 2> " +
         (error_file.empty() ? std::string("NUL") : "\"" + error_file + "\"");
}

std::string listing_line(const ControllerRecord& c, const std::string& path,
                         const std::string& listing_file) {
  return controller_line(c, "ls " + path) + " 2> \"" + listing_file + "\" ";
}

std::string mem_stats_line(const ControllerRecord& c) {
  return controller_line(c, "mem_stats -b");
}

std::string stats_stop_line(const ControllerRecord& c, const std::string& instance,
                            const std::string& dump_file) {
  return controller_line(c, "stats stop -I " + instance) + " > \"" + dump_file + "\"";
}

std::string sampler_line(const ControllerRecord& c, const std::string& command,
                         const std::string& output_file) {
  return controller_line(c, command) + ">> " + command_path(output_file) + " 2> NUL";
}

std::string statit_line(const ControllerRecord& c, StatitStep step,
                        const std::string& output_file) {
  return sampler_line(c, step == StatitStep::begin ? "statit -b" : "statit -e", output_file);
}

std::string profile_line(const ControllerRecord& c, const std::string& command,
                         const std::string& info_file) {
  return controller_line(c, command) + ">> " + command_path(info_file);
}

std::string trace_line(const ControllerRecord& c, const std::string& command,
                       const std::string& info_file) {
  return controller_line(c, command) + " 2>> " + command_path(info_file);
}

std::string trace_capture_line(const ControllerRecord& c, const std::string& command,
                               const std::string& output_file, const std::string& info_file) {
  return controller_line(c, command) + " > " + command_path(output_file) + " 2>> " +
         command_path(info_file);
}

std::string file_copy_line(const ControllerRecord& c, const std::string& controller_path,
                           const std::string& host_file) {
  return controller_line(c, "rdfile " + controller_path) + " > " + command_path(host_file);
}

std::string discarded_line(const ControllerRecord& c, const std::string& command) {
  return controller_line(c, command) + " > NUL 2> NUL";
}

}  // namespace orvex
