// Counters the host's system monitor could not add. It says so in the
// report ("PdhAddCounter returns 0xc0000bb8", an empty line, then
// "\"<path>\" is not a valid counter path") and keeps the column in its
// table, reading 0 in every row: such a column is no measurement.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "report.h"
#include "table_parser.h"

namespace orvex_view {

class CounterFailures {
 public:
  // True when the line is one of the two messages; it then belongs to no
  // command's output.
  bool line(std::string_view line, Problems* problems, const std::string& host);
  // A failure message began and its path line is still to come.
  bool pending() const { return !status_.empty(); }

  bool failed(const std::string& path) const { return by_path_.count(path) != 0; }
  const std::string& status(const std::string& path) const { return by_path_.at(path); }

 private:
  std::string status_;                        // of the message being read
  std::map<std::string, std::string> by_path_;  // path -> status
};

// "   %usr \t== \\Processor(_Total)\\% User Time ": a column's legend line in
// the monitor's file; the heading and the path, trimmed.
bool counter_legend_line(std::string_view line, std::string* heading, std::string* path);

// Takes the columns whose counter could not be added out of each table; one
// entry per column taken out, saying why, goes to *dropped (its target, file,
// iteration and line as in np).
void drop_failed_counters(TableSet* set, const std::map<std::string, std::string>& legend,
                          const CounterFailures& failures, const NotPlotted& np, std::vector<NotPlotted>* dropped);

}  // namespace orvex_view
