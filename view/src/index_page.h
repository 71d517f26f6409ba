// The index of several reports converted at once: a row per run, in time
// order, with a link to its page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output_file.h"
#include "report.h"

namespace orvex_view {

struct IndexEntry {
  std::string report;  // the path as given
  std::string page;    // beside the index; empty when not converted
  std::optional<long long> start;
  std::string controllers;
  std::string status;
  std::string duration;
  std::string problems;
};

// report_path: the report as given; page: its page beside the index.
IndexEntry index_entry(const Report& report, const std::string& report_path, const std::string& page);
// Earliest first; runs of unknown time last, in the order given.
void index_html(Sink& out, std::vector<IndexEntry> entries);

}  // namespace orvex_view
