// Column-aligned rows of figures, as the sampling commands print them.
#pragma once

#include <string>
#include <vector>

#include "figures.h"

namespace ctlsim {

// One column of a sampling table.
//   head, unit  the two header lines (unit may be empty)
//   width       characters, right-aligned, blank-separated
//   low, high   range of the column's figures per second of sampling
//   percent     figures are percentages (printed with "%", never above 100)
//   decimals    figures carry that many decimals (kept as whole hundredths)
struct Column {
  std::string head;
  std::string unit;
  int width;
  long low;
  long high;
  bool percent;
  int decimals;
};

using Row = std::vector<long>;

// The two header lines of the columns, each ended by "\n".
std::string header_lines(const std::vector<Column>& columns, const std::string& lead = "");

// A row of figures drawn from the columns' ranges.
Row draw_row(const std::vector<Column>& columns, Figures* figures);

// True for a column of a rate (ops/s, kB/s, operations, kB, packets): the
// figures a controller's workload moves.
bool is_rate(const Column& column);

// The row with each rate multiplied by the factor (rounded to the nearest
// whole figure); the other columns as they are.
Row with_load(const std::vector<Column>& columns, Row row, double factor);

// A row as text, ended by "\n"; lead is written before the first column.
std::string row_line(const std::vector<Column>& columns, const Row& row, const std::string& lead = "");

// Column by column: the least, the mean (rounded toward zero) and the
// greatest figure of the rows.
std::vector<Row> min_avg_max(const std::vector<Row>& rows);

}  // namespace ctlsim
