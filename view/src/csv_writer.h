// One CSV file per series: a header row ("time" and the column names), then
// a row per sample with its ISO 8601 UTC time.
#pragma once

#include <string>

#include "report.h"

namespace orvex_view {

std::string series_csv(const Series& series);
// Writes <folder>/<series id>.csv for every series; empty or the first error.
std::string write_csv_folder(const Report& report, const std::string& folder);

}  // namespace orvex_view
