// The command line: one-letter options, each value in the argument after
// its option, lists split at commas, and a few hidden "--" words.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvex {

// Scans the arguments in order into settings(), the controller names of
// process_state().controllers and the exclusion list. Returns normally or
// ends the process: 0 for help and -v, 1 for every error.
void parse_command_line(int argc, char** argv);

// Checks the form of the option at argv[index] and, when needs_value, returns
// the argument after it. Ends the process with the syntax or missing-argument
// error. Returns nothing when no value is needed.
std::optional<std::string> option_value(int argc, char** argv, int index, bool needs_value);

// Builds sktrace_points (each item behind one space) and disk_mapping from a
// -T value; an empty list or the word "default" gives the default points.
void parse_sktrace_points(const std::string& value);

// Ends the process (message, usage text, exit 1) when the options given
// contradict each other: -k with -K, -z with -c, -c with -p.
void check_option_conflicts();

// A decimal integer from the start of the text: optional sign, then digits,
// stopping at the first other character; 0 without leading digits. Values
// beyond the range of int saturate.
int read_number(const std::string& text);

// The non-empty items of a comma-separated list, in order.
std::vector<std::string> split_list(const std::string& value);

}  // namespace orvex
