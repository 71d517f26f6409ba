/*
 * Writes each series as a CSV file and keeps the folder's list of written names, by which a later
 * conversion finds its leftovers. Files go out through OutputSet::write, which takes a callback
 * that fills the Sink. The set from earlier_csv_files has to be read before a new list replaces
 * the old one; remove_stale_csv_files then compares it with the names just written.
 */
#include "csv_writer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "json_text.h"
#include "series.h"
#include "stamp.h"
#include "text.h"

namespace orvex_view {
namespace {

namespace fs = std::filesystem;

// A name this program could have given a series' file.
bool our_csv_name(const std::string& name) {
  // The name must pass file_safe unchanged, so an entry which that function would alter is ignored
  // and never reaches fs::remove.
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0 && file_safe(name) == name;
}

}  // namespace

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    // A quote inside the field is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

const char* const kCsvManifest = "orvex-view-files.txt";

std::string csv_heading(const Column& c) {
  const std::string& unit = c.group;
  if (unit.empty() || unit == "value" || unit == "count") return c.name;
  if (ends_with(lower(c.name), lower(unit))) return c.name;  // "NFS ops/s"
  bool word = !c.name.empty();
  for (char ch : c.name) {
    word = word && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.');
  }
  if (!word) return c.name + " (" + unit + ")";
  // read_latency_ms, CPU_pct, net_kB_per_s
  std::string id;
  for (char ch : unit) {
    if (ch == '%') id += "pct";
    else if (ch == '/') id += "_per_";
    else if (std::isalnum(static_cast<unsigned char>(ch))) id += ch;
    else id += '_';
  }
  // Avoids a double underscore: the unit /s becomes _per_s and then per_s, so ops ends up as
  // ops_per_s.
  if (id.compare(0, 5, "_per_") == 0) id = "per_" + id.substr(5);
  return c.name + "_" + id;
}

void series_csv(Sink& out, const Series& s) {
  out += "time";
  for (const Column& c : s.columns) {
    out += ',';
    out += csv_field(csv_heading(c));
  }
  out += '\n';
  for (std::size_t r = 0; r < s.rows.size(); ++r) {
    out += iso_utc(static_cast<long long>(std::floor(s.times[r])));
    for (double v : s.rows[r]) {
      out += ',';
      // A value that is not finite leaves its field empty, while the comma before it keeps the
      // columns aligned.
      if (std::isfinite(v)) out += json_number(v);
    }
    out += '\n';
  }
}

std::set<std::string> earlier_csv_files(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return names;
  std::ifstream list(fs::path(folder) / kCsvManifest);
  // A list that opens settles the matter, even an empty one; the headers are looked at only
  // without it.
  if (list) {
    for (std::string line; std::getline(list, line);) {
      if (our_csv_name(line)) names.insert(line);
    }
    return names;
  }
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!our_csv_name(name) || !it->is_regular_file(ec)) continue;
    std::ifstream f(it->path(), std::ios::binary);
    std::string head;
    std::getline(f, head);
    if (head == "time" || head.compare(0, 5, "time,") == 0) names.insert(name);
  }
  return names;
}

std::string write_csv_folder(const Report& report, const std::string& folder, OutputSet* outputs) {
  std::string e = make_folder(folder);
  if (!e.empty()) return e;
  // The first error ends the loop, so the list is staged only after every series has been.
  for (const Series& s : report.series) {
    e = outputs->write(folder + "/" + s.id + ".csv", [&](Sink& out) { series_csv(out, s); });
    if (!e.empty()) return e;
  }
  std::vector<std::string> names;
  for (const Series& s : report.series) names.push_back(s.id + ".csv");
  return write_csv_manifest(folder, names, outputs);
}

std::string write_csv_manifest(const std::string& folder, const std::vector<std::string>& names, OutputSet* outputs) {
  return outputs->write(folder + "/" + kCsvManifest, [&](Sink& out) {
    for (const std::string& n : names) {
      out += n;
      out += '\n';
    }
  });
}

void remove_stale_csv_files(const std::string& folder, const std::set<std::string>& earlier,
                            const std::vector<std::string>& written) {
  // Told apart as Windows tells file names apart: whatever the case.
  std::set<std::string> now;
  for (const std::string& n : written) now.insert(lower(n));
  std::error_code ignored;
  for (const std::string& name : earlier) {
    // A file that is already gone or cannot be removed is passed over.
    if (!now.count(lower(name))) fs::remove(fs::path(folder) / name, ignored);
  }
}

}  // namespace orvex_view
