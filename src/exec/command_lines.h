// Every controller command line has one shape: the remote prefix, then one
// quoted argument holding the priv prefix, the command and the priv suffix,
// then a redirection chosen by its use. One builder per use; each takes the
// record of the controller it is for. Quotes, null device and wrapper are the
// installed dialect's.
#pragma once

#include <string>

#include "orvex/controller.h"

namespace orvex {

// Prefix, then "PRIV_PREFIX COMMAND PRIV_SUFFIX" as the client's one argument
// (cmd: `%s "%s %s %s"`).
std::string controller_line(const ControllerRecord& c, const std::string& command);

// A foreground command: `<controller line> 2>>LOG` as the dialect starts it
// (cmd: `cmd /C "<controller line> 2>>LOG"`).
std::string foreground_line(const ControllerRecord& c, const std::string& command,
                            const std::string& error_log);

// A host command: `COMMAND 2>>LOG` likewise.
std::string host_foreground_line(const std::string& command, const std::string& error_log);

// A capture: standard output replaces the file; errors are dropped, or
// replace the error file when one is named.
std::string capture_line(const ControllerRecord& c, const std::string& command,
                         const std::string& capture_file, const std::string& error_file = "");

// "ls PATH": the listing arrives on standard error, which replaces the file.
std::string listing_line(const ControllerRecord& c, const std::string& path,
                         const std::string& listing_file);

// "mem_stats -b" at probe time, into the report.
std::string mem_stats_line(const ControllerRecord& c);

// "stats stop -I NAME": the dump replaces the file.
std::string stats_stop_line(const ControllerRecord& c, const std::string& instance,
                            const std::string& dump_file);

// A background sampler: output appended to the worker's file, errors dropped.
std::string sampler_line(const ControllerRecord& c, const std::string& command,
                         const std::string& output_file);

enum class StatitStep { begin, end };
// "statit -b" or "statit -e", appended like a sampler.
std::string statit_line(const ControllerRecord& c, StatitStep step, const std::string& output_file);

// Profile commands whose output is appended to the information file.
std::string profile_line(const ControllerRecord& c, const std::string& command,
                         const std::string& info_file);

// Trace commands whose standard error is appended to the information file.
std::string trace_line(const ControllerRecord& c, const std::string& command,
                       const std::string& info_file);

// A command whose output replaces a host file while its errors go to the
// information file (the trace's disk configuration and list).
std::string trace_capture_line(const ControllerRecord& c, const std::string& command,
                               const std::string& output_file, const std::string& info_file);

// "rdfile PATH" of a controller file into a host file (profile data, traces).
std::string file_copy_line(const ControllerRecord& c, const std::string& controller_path,
                           const std::string& host_file);

// A clean-up whose output and errors are of no interest.
std::string discarded_line(const ControllerRecord& c, const std::string& command);

// A host path as it must stand unquoted in a command line: unchanged when the
// interpreter reads it as one word, otherwise quoted by the dialect (cmd:
// double quotes, a trailing run of backslashes doubled so that the closing
// quote stays one; sh: single quotes, a quote within as '\'').
std::string command_path(const std::string& path);

}  // namespace orvex
