// orvex-view's command line: one report (a path, or "-" for standard
// input) and optionally -o with the folder for the outputs.
#pragma once

#include <string>
#include <vector>

namespace orvex_view {

struct ViewOptions {
  std::string input;       // path or "-"; with --compare, the new run
  std::string base;        // with --compare, the baseline
  bool compare = false;
  std::vector<std::string> inputs;  // every report named, in order
  std::string out_folder;  // where the outputs go
  std::string stem;        // "orvex" of "orvex.out"
  bool help = false;
  std::string names_problem;  // a folder or pattern that gives no report
};

// Empty when the arguments are usable; otherwise the message.
std::string parse_view_command_line(const std::vector<std::string>& args, ViewOptions* options);

extern const char* const kViewUsage;

}  // namespace orvex_view
