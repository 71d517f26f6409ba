// The comparison's page, JSON document and CSV files.
#pragma once

#include <string>
#include <vector>

#include "compare.h"
#include "output_file.h"
#include "report.h"

namespace orvex_view {

struct CompareInput {
  const Report* report;
  std::string name;  // the report's path as given
};

void compare_html(Sink& out, const Comparison& c, const CompareInput& base, const CompareInput& now);
void compare_json(Sink& out, const Comparison& c, const CompareInput& base, const CompareInput& now);
// The column table.
void compare_columns_csv(Sink& out, const Comparison& c);
// One pair's samples, both runs over the seconds since their first sample.
void compare_pair_csv(Sink& out, const Comparison& c, const SeriesPair& pair);
std::size_t compare_chart_count(const Comparison& c);

}  // namespace orvex_view
