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
  // Into time-series databases: the OpenMetrics file, the servers pushed
  // to, and the files that hold their credential.
  std::string openmetrics;
  std::string push_url;
  std::string push_influx_url;
  std::string token_file;
  std::string login_file;
  bool metrics() const { return !openmetrics.empty() || !push_url.empty() || !push_influx_url.empty(); }
};

// Empty when the arguments are usable; otherwise the message.
std::string parse_view_command_line(const std::vector<std::string>& args, ViewOptions* options);

extern const char* const kViewUsage;

}  // namespace orvex_view
