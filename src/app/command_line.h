// The command line: one-letter options, each value in the argument after
// its option, lists split at commas, and a few hidden "--" words.
#pragma once

#include <string>

#include "core/run_end.h"
#include "orvex/command_sink.h"

namespace orvex {

// Scans the arguments in order into settings(), the controller names of
// process_state().controllers and the exclusion list. Help and -v print
// their text and end the run with status 0; an error prints its message
// and ends it with status 1.
MaybeEnd parse_command_line(const CommandSink& sink, int argc, char** argv);

// The value after the option at argv[index] when needs_value (empty text
// otherwise), or the end of the run with the syntax or missing-argument error.
struct OptionValue {
  std::string text;
  MaybeEnd end;
};
OptionValue option_value(const CommandSink& sink, int argc, char** argv, int index,
                         bool needs_value);

// Builds sktrace_points (each item behind one space) and disk_mapping from a
// -T value; an empty list or the word "default" gives the default points.
MaybeEnd parse_sktrace_points(const CommandSink& sink, const std::string& value);

// The end of the run (message, usage text, status 1) when the options given
// contradict each other: -k with -K, -z with -c, -c with -p.
MaybeEnd check_option_conflicts(const CommandSink& sink);

}  // namespace orvex
