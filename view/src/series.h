// A sampled series: one sampler file of one target (and one instance of it,
// a LUN or a disk), its columns and its rows on a real time axis.
#pragma once

#include <string>
#include <vector>

namespace orvex_view {

struct Column {
  std::string name;
  std::string group;  // columns of one group share a chart: "%", "ops/s", "kB/s"...
};

struct Series {
  std::string id;        // unique, usable as a file name
  std::string target;    // controller or host name
  std::string source;    // the sampler's file, "sysstat.out"
  std::string instance;  // LUN, disk or counter object; empty when the file has one
  std::vector<Column> columns;
  std::vector<double> times;               // seconds since the epoch
  std::vector<std::vector<double>> rows;   // one value per column (NaN when missing)
};

// The groups of a series' columns in order of first appearance, each with
// the indexes of its columns.
struct ColumnGroup {
  std::string group;
  std::vector<std::size_t> columns;
};
std::vector<ColumnGroup> column_groups(const Series& series);

// A name made of letters, digits, "-", "_" and "." only, never one that
// Windows opens as a device (CON, NUL.csv...).
std::string file_safe(const std::string& text);

}  // namespace orvex_view
