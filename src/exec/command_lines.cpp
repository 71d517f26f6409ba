#include "exec/command_lines.h"

#include "core/shell_dialect.h"

namespace orvex {

namespace {

std::string null_device() { return dialect().null_device(); }

}  // namespace

std::string command_path(const std::string& path) { return dialect().word(path); }

std::string controller_line(const ControllerRecord& c, const std::string& command) {
  return c.remote_prefix +
         dialect().client_argument(c.priv_prefix + " " + command + " " + c.priv_suffix);
}

std::string foreground_line(const ControllerRecord& c, const std::string& command,
                            const std::string& error_log) {
  return dialect().foreground(controller_line(c, command) + " 2>>" + command_path(error_log));
}

std::string host_foreground_line(const std::string& command, const std::string& error_log) {
  return dialect().foreground(command + " 2>>" + command_path(error_log));
}

std::string capture_line(const ControllerRecord& c, const std::string& command,
                         const std::string& capture_file, const std::string& error_file) {
  return controller_line(c, command) + " > " + dialect().quoted(capture_file) + " 2> " +
         (error_file.empty() ? null_device() : dialect().quoted(error_file));
}

std::string listing_line(const ControllerRecord& c, const std::string& path,
                         const std::string& listing_file) {
  return controller_line(c, "ls " + path) + " 2> " + dialect().quoted(listing_file) + " ";
}

std::string mem_stats_line(const ControllerRecord& c) {
  return controller_line(c, "mem_stats -b");
}

std::string stats_stop_line(const ControllerRecord& c, const std::string& instance,
                            const std::string& dump_file) {
  return controller_line(c, "stats stop -I " + instance) + " > " + dialect().quoted(dump_file);
}

std::string sampler_line(const ControllerRecord& c, const std::string& command,
                         const std::string& output_file) {
  return controller_line(c, command) + ">> " + command_path(output_file) + " 2> " + null_device();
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
  return controller_line(c, command) + " > " + null_device() + " 2> " + null_device();
}

}  // namespace orvex
