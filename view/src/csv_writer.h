// One CSV file per series: a header row ("time" and the column names), then
// a row per sample with its ISO 8601 UTC time. The folder also holds a list
// of the files this conversion wrote, so that the next conversion into it
// can take away those it no longer writes and nothing else.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "output_file.h"
#include "report.h"

namespace orvex_view {

void series_csv(Sink& out, const Series& series);
// A column's heading with its unit: read_latency_ms, CPU_pct, "NFS ops/s"
// as it is, "Net kB/s in (kB/s)" where the name is not one word.
std::string csv_heading(const Column& column);

// The list's name inside the folder.
extern const char* const kCsvManifest;

// Files of ours in the folder from an earlier conversion: those its list
// names, or, where there is no list (conversions before it), the CSV files
// whose header row is ours.
std::set<std::string> earlier_csv_files(const std::string& folder);

// Stages <folder>/<series id>.csv for every series and the list.
std::string write_csv_folder(const Report& report, const std::string& folder, OutputSet* outputs);

// Stages the list of the files written into the folder.
std::string write_csv_manifest(const std::string& folder, const std::vector<std::string>& names, OutputSet* outputs);

// After the commit: removes the earlier files this conversion did not write.
void remove_stale_csv_files(const std::string& folder, const std::set<std::string>& earlier,
                            const std::vector<std::string>& written);

// A CSV field, quoted when it needs to be.
std::string csv_field(const std::string& text);

}  // namespace orvex_view
