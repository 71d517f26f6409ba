// Reads sampler output whose format belongs to the controller or to the
// host's tools, generically: a header row of names (and perhaps a row of
// units) over rows of numbers is a table; "object:instance:counter:value"
// lines are counters sampled again and again. Rows may carry an instance
// (a LUN path, a disk) and a time offset ("10s", "0 s").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "series.h"

namespace orvex_view {

struct InstanceTable {
  std::string instance;  // empty when the rows have none
  std::vector<Column> columns;
  std::vector<std::vector<double>> rows;
  std::vector<std::optional<double>> offsets;  // seconds after the file's start, per row
  // The sampler's own summary rows after the table ("Min", "Avg", "Max"),
  // one value per column, when it prints them.
  std::vector<std::pair<std::string, std::vector<double>>> summary;
};

struct TableSet {
  std::vector<InstanceTable> tables;
  long long skipped_rows = 0;  // rows of numbers that did not fit the columns
  std::string problem;         // why nothing was read; empty when tables were
};

TableSet parse_table(const std::vector<std::string_view>& lines);
TableSet parse_counter_lines(const std::vector<std::string_view>& lines);
// Most lines are "a:b:c:figure".
bool looks_like_counter_lines(const std::vector<std::string_view>& lines);
// Either of the two, whichever the lines look like.
TableSet parse_sampler_output(const std::vector<std::string_view>& lines);

}  // namespace orvex_view
