/*
 * Turns column descriptions into rows of whole numbers and rows into aligned text. A row comes
 * from draw_row, may be scaled by with_load or condensed by min_avg_max, and is printed by
 * row_line under header_lines. A row carries no units of its own: figure i belongs to column i, so
 * every step must use the same column list.
 */
#include "columns.h"

#include <cmath>
#include <cstdio>

namespace ctlsim {
namespace {

// Text wider than the column is returned whole, so digits are never cut. The early return also
// keeps the unsigned subtraction below from wrapping around.
std::string right_aligned(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}

// A column with decimals holds hundredths, so 1205 prints as "12.05"; the padding to two digits
// keeps that zero.
std::string figure_text(const Column& column, long value) {
  char text[48];
  if (column.decimals > 0)
    snprintf(text, sizeof text, "%ld.%02ld", value / 100, value % 100);
  else
    snprintf(text, sizeof text, "%ld", value);
  std::string result = text;
  if (column.percent) result += "%";
  return result;
}

// Units of the columns that count work done; busy shares, ages, latencies,
// queue lengths and errors follow from it only loosely and stay put.
const char* const kRateUnits[] = {"ops/s", "kB/s", "Ops", "kB", "packets"};

}  // namespace

bool is_rate(const Column& column) {
  if (column.percent) return false;
  for (const char* unit : kRateUnits) {
    if (column.unit == unit) return true;
  }
  return false;
}

Row with_load(const std::vector<Column>& columns, Row row, double factor) {
  for (size_t i = 0; i < columns.size() && i < row.size(); ++i) {
    // Halves round away from zero: 7 at a factor of 1.5 is 10.5 and becomes 11.
    if (is_rate(columns[i])) row[i] = std::lround(static_cast<double>(row[i]) * factor);
  }
  return row;
}

std::string header_lines(const std::vector<Column>& columns, const std::string& lead) {
  // Blanks as long as the lead keep the heads above their figures.
  std::string heads = std::string(lead.size(), ' ');
  std::string units = heads;
  for (const Column& column : columns) {
    heads += " " + right_aligned(column.head, column.width);
    units += " " + right_aligned(column.unit, column.width);
  }
  while (!units.empty() && units.back() == ' ') units.pop_back();
  // When no column has a unit, trimming has emptied the units line and it is left out altogether.
  return heads + "\n" + (units.empty() ? std::string() : units + "\n");
}

Row draw_row(const std::vector<Column>& columns, Figures* figures) {
  Row row;
  for (const Column& column : columns) {
    long high = column.percent && column.high > 100 ? 100 : column.high;
    row.push_back(figures->between(column.low, high));
  }
  return row;
}

std::string row_line(const std::vector<Column>& columns, const Row& row, const std::string& lead) {
  std::string line = lead;
  for (size_t i = 0; i < columns.size() && i < row.size(); ++i)
    line += " " + right_aligned(figure_text(columns[i], row[i]), columns[i].width);
  return line + "\n";
}

std::vector<Row> min_avg_max(const std::vector<Row>& rows) {
  if (rows.empty()) return {};
  Row least = rows[0], sum(rows[0].size(), 0), most = rows[0];
  for (const Row& row : rows) {
    for (size_t i = 0; i < row.size() && i < sum.size(); ++i) {
      if (row[i] < least[i]) least[i] = row[i];
      if (row[i] > most[i]) most[i] = row[i];
      sum[i] += row[i];
    }
  }
  // The cast keeps the division signed. Figures 3, 4 and 4 add up to 11 and give a mean of 3.
  for (long& value : sum) value /= static_cast<long>(rows.size());
  return {least, sum, most};
}

}  // namespace ctlsim
