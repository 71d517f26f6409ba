/*
 * Renders each series as CSV text in memory, then writes it to its own file, stopping at the first
 * error.
 */
#include "csv_writer.h"

#include <cmath>
#include <cstdio>

#include "json_text.h"
#include "output_file.h"
#include "stamp.h"

namespace orvex_view {
namespace {

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    // Inner quotes are doubled, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string series_csv(const Series& s) {
  std::string out = "time";
  for (const Column& c : s.columns) out += "," + csv_field(c.name);
  out += "\n";
  for (std::size_t r = 0; r < s.rows.size(); ++r) {
    // Fractions of a second are dropped; floor also rounds times before 1970 down, where a bare
    // cast would round up.
    out += iso_utc(static_cast<long long>(std::floor(s.times[r])));
    for (double v : s.rows[r]) {
      out += ',';
      // A non-finite value leaves an empty field, and the comma already written keeps later
      // columns aligned.
      if (std::isfinite(v)) out += json_number(v);
    }
    out += "\n";
  }
  return out;
}

std::string write_csv_folder(const Report& report, const std::string& folder) {
  std::string e = make_folder(folder);
  if (!e.empty()) return e;
  for (const Series& s : report.series) {
    e = write_file(folder + "/" + s.id + ".csv", series_csv(s));
    if (!e.empty()) return e;
  }
  return "";
}

}  // namespace orvex_view
