/*
 * Renders a finished Comparison as an HTML page, a JSON document and two kinds of CSV table, all
 * appended to a Sink. The page and the JSON share headline and summary_rows, so both give the same
 * verdict and run facts. charts_of splits each series pair into charts by group, and merged_rows
 * puts both runs on one time axis for the charts as well as for the pair's CSV. The writers read
 * series through the Comparison's pointers, so the two reports must still be alive.
 */
#include "compare_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart_script.h"
#include "compare_script.h"
#include "csv_writer.h"
#include "html_writer.h"
#include "json_text.h"
#include "page_script.h"
#include "series.h"
#include "stamp.h"

namespace orvex_view {
namespace {

// Text taken from a report goes through esc when it lands in markup and through str when it lands
// in JSON; the two are not interchangeable.
std::string esc(const std::string& s) { return html_escape(s); }
std::string str(const std::string& s) { return json_string(s); }

// Whole values below 1e15 print without decimals and the rest with two: 12 gives "12", 12.5 gives
// "12.50". Infinity and NaN give a dash.
std::string figure(double v) {
  if (!std::isfinite(v)) return "-";
  char buf[48];
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f", v);
  }
  return buf;
}

// The sign is always printed, so 12.34 gives "+12.3%". Without a percentage the text is "n/a",
// which is not the same as "+0.0%".
std::string percent(const std::optional<double>& p) {
  if (!p) return "n/a";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%+.1f%%", *p);
  return buf;
}

std::string joined(const std::vector<std::string>& v, const char* sep = ", ") {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : sep) + s;
  return out.empty() ? "-" : out;
}

// The reported running time wins. The span between the stamps is the fallback and says so in its
// text, and it needs both stamps.
std::string duration(const RunInfo& run) {
  if (run.total_running_seconds) return std::to_string(*run.total_running_seconds) + " s";
  if (run.start && run.end) return std::to_string(*run.end - *run.start) + " s (first to last stamp)";
  return "unknown";
}

std::string problems(const Report& r) {
  const Problems& p = r.problems;
  return std::to_string(p.failed.count) + " failed, " + std::to_string(p.excluded.count) + " excluded, " +
         std::to_string(p.timed_out.count) + " timed out, " + std::to_string(p.long_running.count) +
         " ran long, " + std::to_string(p.workers_ended.count) + " workers ended, " +
         std::to_string(files_not_plotted(r)) + " files not plotted or not wholly";
}

// The rows of the side-by-side summary: name, then each run's value.
std::vector<std::pair<std::string, std::string>> summary_rows(const CompareInput& in) {
  const Report& r = *in.report;
  std::vector<std::string> names, releases, licences;
  for (const ControllerInfo& c : r.controllers) {
    names.push_back(c.name);
    releases.push_back(c.name + " " + (c.release.empty() ? "-" : c.release));
    licences.push_back(c.name + ": " + joined(c.services));
  }
  // The rows and their order must be the same for any report: runs_section pairs the two runs by
  // index, and compare_json uses the first text of each row as an object key. A missing value
  // therefore becomes "unknown" or "-" instead of leaving its row out.
  return {
      {"report", in.name},
      {"status", r.run.status()},
      {"when", r.run.start ? iso_utc(*r.run.start) : "unknown"},
      {"duration", duration(r.run)},
      {"controllers", joined(names)},
      {"releases", joined(releases)},
      {"licences", joined(licences, "; ")},
      {"series", std::to_string(r.series.size())},
      {"problems", problems(r)},
  };
}

// pair points into the Comparison's pairs, so that vector must not change while charts are in use.
// columns holds index pairs, the baseline's first and the new run's second.
struct Chart {
  const SeriesPair* pair;
  std::string group;
  std::vector<std::pair<std::size_t, std::size_t>> columns;
};

// One chart for each group within a pair, in the order the groups first appear. Columns grouped
// ms, %, ms give two charts: ms with the first and third column, then % with the second. The
// baseline's group decides, even if the new run gives the column another. A pair without shared
// columns gives no chart.
std::vector<Chart> charts_of(const Comparison& c) {
  std::vector<Chart> out;
  for (const SeriesPair& p : c.pairs) {
    std::vector<std::string> groups;
    for (const auto& col : p.columns) {
      const std::string& g = p.base->columns[col.first].group;
      if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
    }
    for (const std::string& g : groups) {
      Chart ch{&p, g, {}};
      for (const auto& col : p.columns) {
        if (p.base->columns[col.first].group == g) ch.columns.push_back(col);
      }
      out.push_back(std::move(ch));
    }
  }
  return out;
}

std::string title_of(const Series& s) {
  return s.target + " " + s.source + (s.instance.empty() ? "" : " " + s.instance);
}

// Rows of both runs on one axis: seconds since each run's first sample,
// the baseline's columns then the new run's, the other run's cells empty.
template <typename Row>
void merged_rows(const Comparison& c, const SeriesPair& p, const std::vector<std::pair<std::size_t, std::size_t>>& cols,
                 const Row& row) {
  // A two-way merge, so times must ascend in both series. With baseline times 100 and 110 (origin
  // 100) and new times 500 and 512 (origin 500), the rows come out at 0, 0, 10 and 12.
  std::size_t i = 0, j = 0;
  const Series& a = *p.base;
  const Series& b = *p.now;
  // One slot for the seconds, then a block for each run: with two columns, slots 1 and 2 are the
  // baseline's and 3 and 4 the new run's. The vector is reused for each row, so a callback must
  // not keep a reference to it.
  std::vector<double> cells(1 + 2 * cols.size());
  while (i < a.times.size() || j < b.times.size()) {
    // A run that is used up counts as infinitely late, so the other one supplies the remaining
    // rows.
    double ta = i < a.times.size() ? a.times[i] - c.base_origin : INFINITY;
    double tb = j < b.times.size() ? b.times[j] - c.new_origin : INFINITY;
    // Clears the previous row's values; without this they would show up again in the other run's
    // cells.
    std::fill(cells.begin(), cells.end(), NAN);
    // On equal seconds the baseline goes first and the new run follows in a row of its own; the
    // two are not joined into one.
    if (ta <= tb) {
      cells[0] = ta;
      for (std::size_t k = 0; k < cols.size(); ++k) cells[1 + k] = a.rows[i][cols[k].first];
      ++i;
    } else {
      cells[0] = tb;
      for (std::size_t k = 0; k < cols.size(); ++k) cells[1 + cols.size() + k] = b.rows[j][cols[k].second];
      ++j;
    }
    row(cells);
  }
}

void only_list(Sink& out, const char* what, const std::vector<std::string>& base, const std::vector<std::string>& now) {
  // An empty pair of lists leaves no heading behind, so callers can pass their lists without
  // checking them.
  if (base.empty() && now.empty()) return;
  out += "<h3>";
  out += what;
  out += "</h3>\n<table class=\"only\"><tr><th>only in the baseline</th><th>only in the new run</th></tr>\n<tr><td>";
  for (const std::string& s : base) out += esc(s) + "<br>";
  out += "</td><td>";
  for (const std::string& s : now) out += esc(s) + "<br>";
  out += "</td></tr></table>\n";
}

std::string headline(const Comparison& c) {
  long long changed = 0, unchanged = 0;
  for (const ControllerDiff& d : c.controllers) {
    changed += static_cast<long long>(d.changed.size());
    // The total covers commands found in both runs. Those in only one run are left out, and one
    // too large to compare counts as changed: 3 changed and 40 unchanged read "3 of 43".
    unchanged += d.unchanged;
  }
  std::string h = std::to_string(c.controllers.size()) + " controllers in both runs (" +
                  std::to_string(c.controllers_only_base.size()) + " only in the baseline, " +
                  std::to_string(c.controllers_only_new.size()) + " only in the new run); " + std::to_string(changed) +
                  " of " + std::to_string(changed + unchanged) + " configuration commands changed; " +
                  std::to_string(c.columns.size()) + " columns of " + std::to_string(c.pairs.size()) +
                  " series compared";
  if (!c.columns.empty()) {
    // The front is the largest change only because compare_reports has sorted the columns. It may
    // have no percentage, and then reads "n/a".
    const ColumnChange& top = c.columns.front();
    h += ", the largest change " + top.series_id + " " + top.column + " " + percent(top.change_percent);
  }
  return h + ".";
}

void page_head(Sink& out, const Comparison& c, const CompareInput& base, const CompareInput& now, std::size_t charts) {
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>orvex comparison: " +
         esc(run_title(*base.report, base.name)) + " and " + esc(run_title(*now.report, now.name)) + "</title>\n<style>";
  out += kDygraph_css;
  out += kPageStyle;
  // The page's script counts up data-charts-drawn as charts appear; the page is fully drawn when
  // it reaches this number.
  out += "</style>\n</head>\n<body data-charts-expected=\"" + std::to_string(charts) + "\">\n";
  out += "<div id=\"script-errors\" hidden></div>\n";
  out += "<h1>orvex comparison: " + esc(base.name) + " (baseline) and " + esc(now.name) + " (new)</h1>\n";
  out += "<p class=\"verdict\" id=\"compare-summary\">" + esc(headline(c)) + "</p>\n";
}

void runs_section(Sink& out, const CompareInput& base, const CompareInput& now) {
  out += "<h2>Runs</h2>\n<table id=\"runs\"><tr><th></th><th>baseline</th><th>new run</th></tr>\n";
  auto a = summary_rows(base);
  auto b = summary_rows(now);
  // Indexes b by a's size, which holds because summary_rows gives the same rows for both runs.
  for (std::size_t i = 0; i < a.size(); ++i) {
    out += "<tr><th>" + esc(a[i].first) + "</th><td>" + esc(a[i].second) + "</td><td>" + esc(b[i].second) +
           "</td></tr>\n";
  }
  out += "</table>\n";
}

void only_section(Sink& out, const Comparison& c) {
  out += "<h2>In only one run</h2>\n<div id=\"only\">\n";
  std::vector<std::string> commands_base, commands_new;
  // These come from controllers present in both runs. A controller in only one run is listed by
  // name, without its commands.
  for (const ControllerDiff& d : c.controllers) {
    for (const std::string& s : d.only_base) commands_base.push_back(s);
    for (const std::string& s : d.only_new) commands_new.push_back(s);
  }
  // Must test each list printed below; one left out here could put the "Nothing" sentence above a
  // filled table.
  bool none = c.controllers_only_base.empty() && c.controllers_only_new.empty() && c.series_only_base.empty() &&
              c.series_only_new.empty() && c.columns_only_base.empty() && c.columns_only_new.empty() &&
              commands_base.empty() && commands_new.empty();
  if (none) out += "<p>Nothing: both runs have the same controllers, commands, series and columns.</p>\n";
  only_list(out, "Controllers", c.controllers_only_base, c.controllers_only_new);
  only_list(out, "Configuration commands", commands_base, commands_new);
  only_list(out, "Series", c.series_only_base, c.series_only_new);
  only_list(out, "Columns", c.columns_only_base, c.columns_only_new);
  out += "</div>\n";
}

void command_diff_html(Sink& out, const CommandDiff& cd) {
  out += "<details open class=\"changed\"><summary>" + esc(cd.target) + ": " + esc(cd.command) + " - ";
  // There are no diffed lines in this case, so the element is closed here, without a pre block.
  if (cd.too_large) {
    out += "too large to compare</summary></details>\n";
    return;
  }
  out += std::to_string(cd.removed_count) + " lines only in the baseline, " + std::to_string(cd.added_count) +
         " only in the new run";
  if (cd.figures_only) out += ", " + std::to_string(cd.figures_only) + " differ only in figures";
  out += "</summary><pre>";
  // Removed lines come first as a block, then the added ones; the two are not interleaved by
  // position.
  for (const std::string& l : cd.removed) out += "<span class=\"removed\">- " + esc(l) + "</span>\n";
  for (const std::string& l : cd.added) out += "<span class=\"added\">+ " + esc(l) + "</span>\n";
  out += "</pre></details>\n";
}

void config_section(Sink& out, const Comparison& c) {
  out += "<h2>Configuration</h2>\n<div id=\"config\">\n<p>Each controller's configuration commands of the first "
         "iteration, line by line; times, stamps and figures are masked, so lines that differ only in them are "
         "counted, not shown.</p>\n";
  for (const ControllerDiff& d : c.controllers) {
    out += "<h3>" + esc(d.name) + "</h3>\n<p>" + std::to_string(d.changed.size()) + " commands changed, " +
           std::to_string(d.unchanged) + " unchanged.</p>\n";
    for (const CommandDiff& cd : d.changed) command_diff_html(out, cd);
  }
  out += "</div>\n";
}

void columns_section(Sink& out, const Comparison& c) {
  out += "<h2>Sampled columns</h2>\n<p>Mean, 95th percentile and maximum of each column in both runs; the change "
         "is the mean's, largest first.</p>\n<table id=\"column-changes\"><tr><th>series</th><th>column</th>"
         "<th>unit</th><th>baseline mean</th><th>p95</th><th>max</th><th>new mean</th><th>p95</th><th>max</th>"
         "<th>change</th></tr>\n";
  // Keeps the order of c.columns, which is already largest change first. A column without samples
  // in one run shows zeros there and "n/a" as its change.
  for (const ColumnChange& ch : c.columns) {
    out += "<tr><td>" + esc(ch.series_id) + "</td><td>" + esc(ch.column) + "</td><td>" + esc(ch.group) + "</td><td>" +
           figure(ch.base.mean) + "</td><td>" + figure(ch.base.p95) + "</td><td>" + figure(ch.base.max) + "</td><td>" +
           figure(ch.now.mean) + "</td><td>" + figure(ch.now.p95) + "</td><td>" + figure(ch.now.max) + "</td><td>" +
           percent(ch.change_percent) + "</td></tr>\n";
  }
  out += "</table>\n";
}

// One chart's title, labels and merged rows, as the page's script reads them.
void chart_json(Sink& out, const Comparison& c, const Chart& ch) {
  // Writes the members of the object only; the caller supplies the braces.
  out += "\"title\":" + str(title_of(*ch.pair->base) + " (" + ch.group + ")") + ",\"group\":" + str(ch.group) +
         ",\"labels\":[\"seconds\"";
  // The labels must follow the cell order of merged_rows: seconds, the baseline's columns, then
  // the new run's. The prefixes tell apart two columns that have the same name in both runs.
  for (const auto& col : ch.columns) out += "," + str("baseline: " + ch.pair->base->columns[col.first].name);
  for (const auto& col : ch.columns) out += "," + str("new: " + ch.pair->now->columns[col.second].name);
  out += "],\"rows\":[";
  bool first = true;
  merged_rows(c, *ch.pair, ch.columns, [&](const std::vector<double>& cells) {
    out += first ? "[" : ",[";
    first = false;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      if (k) out += ',';
      out += json_number(cells[k]);
    }
    out += ']';
  });
  out += "]";
}

void charts_section(Sink& out, const Comparison& c, const std::vector<Chart>& charts) {
  out += "<h2>Charts</h2>\n<p><span id=\"chart-status\">" + std::to_string(charts.size()) +
         " charts</span> (both runs over the seconds since each run's first sample; drag to zoom, double-click to "
         "zoom out)</p>\n";
  // The number in data-chart is the chart's index in the JSON array below, so both loops must walk
  // charts in the same order.
  for (std::size_t i = 0; i < charts.size(); ++i) {
    out += "<div class=\"chart\" id=\"chart-" + std::to_string(i) + "\" data-chart=\"" + std::to_string(i) +
           "\"></div>\n";
  }
  // The browser does not decode HTML entities inside a script element, so the strings here are
  // written as JSON and not passed through esc.
  out += "<script type=\"application/json\" id=\"orvex-charts\">[";
  for (std::size_t i = 0; i < charts.size(); ++i) {
    out += i ? ",\n{" : "{";
    chart_json(out, c, charts[i]);
    out += "}";
  }
  out += "]</script>\n<script>";
  // The library has to come before the script that calls it, and both after the divs and the data
  // they look up.
  out += kDygraph_js;
  out += "</script>\n<script>";
  out += chart_script(kComparePageScript);
  out += "</script>\n</body></html>\n";
}

void json_strings(Sink& out, const std::vector<std::string>& v) {
  out += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    out += str(v[i]);
  }
  out += ']';
}

// The sample count tells a real mean of 0 from the zeros of a column that had no samples.
void json_stats(Sink& out, const ColumnStats& s) {
  out += "{\"samples\":" + std::to_string(s.samples) + ",\"mean\":" + json_number(s.mean) + ",\"p95\":" +
         json_number(s.p95) + ",\"max\":" + json_number(s.max) + "}";
}

// What only one run has: {"controllers":[...],"series":[...],"columns":[...]}.
void only_json(Sink& out, const std::vector<std::string>& controllers, const std::vector<std::string>& series,
               const std::vector<std::string>& columns) {
  out += "{\"controllers\":";
  json_strings(out, controllers);
  out += ",\"series\":";
  json_strings(out, series);
  out += ",\"columns\":";
  json_strings(out, columns);
  out += "}";
}

// As with chart_json, the caller writes the braces. The counts of removed and added lines are not
// written, since they equal the lengths of the two arrays.
void controller_json(Sink& out, const ControllerDiff& d) {
  out += "\"controller\":" + str(d.name) + ",\"unchanged\":" + std::to_string(d.unchanged) + ",\"only_in_baseline\":";
  json_strings(out, d.only_base);
  out += ",\"only_in_new\":";
  json_strings(out, d.only_new);
  out += ",\"changed\":[";
  for (std::size_t k = 0; k < d.changed.size(); ++k) {
    const CommandDiff& cd = d.changed[k];
    out += k ? ",{" : "{";
    out += "\"target\":" + str(cd.target) + ",\"command\":" + str(cd.command) + ",\"too_large\":" +
           (cd.too_large ? "true" : "false") + ",\"figures_only\":" + std::to_string(cd.figures_only) +
           ",\"removed\":";
    json_strings(out, cd.removed);
    out += ",\"added\":";
    json_strings(out, cd.added);
    out += "}";
  }
  out += "]";
}

void column_change_json(Sink& out, const ColumnChange& ch) {
  out += "\"series\":" + str(ch.series_id) + ",\"column\":" + str(ch.column) + ",\"unit\":" + str(ch.group) +
         ",\"baseline\":";
  json_stats(out, ch.base);
  out += ",\"new\":";
  json_stats(out, ch.now);
  // The key is always present; null stands for a change that has no percentage.
  out += ",\"change_percent\":" + (ch.change_percent ? json_number(*ch.change_percent) : std::string("null"));
}

}  // namespace

// Goes through charts_of like the page itself, so the number matches its data-charts-expected.
std::size_t compare_chart_count(const Comparison& c) { return charts_of(c).size(); }

void compare_html(Sink& out, const Comparison& c, const CompareInput& base, const CompareInput& now) {
  // Built once and passed on, so the count in the page head and the charts at the end agree.
  // page_head opens the body and charts_section closes it, which fixes their places in the order.
  const std::vector<Chart> charts = charts_of(c);
  page_head(out, c, base, now, charts.size());
  runs_section(out, base, now);
  only_section(out, c);
  config_section(out, c);
  columns_section(out, c);
  charts_section(out, c, charts);
}

void compare_json(Sink& out, const Comparison& c, const CompareInput& base, const CompareInput& now) {
  out += "{\n\"summary\":" + str(headline(c)) + ",\n\"runs\":[";
  for (const CompareInput* in : {&base, &now}) {
    out += in == &base ? "{" : ",{";
    bool first = true;
    // Each run becomes a flat object whose values are all strings, the series count included.
    for (const auto& [k, v] : summary_rows(*in)) {
      out += (first ? "" : ",") + str(k) + ":" + str(v);
      first = false;
    }
    out += "}";
  }
  out += "],\n\"only_in_baseline\":";
  // Commands found in only one run are not part of these two objects; they stand with their
  // controller under "configuration".
  only_json(out, c.controllers_only_base, c.series_only_base, c.columns_only_base);
  out += ",\n\"only_in_new\":";
  only_json(out, c.controllers_only_new, c.series_only_new, c.columns_only_new);
  out += ",\n\"configuration\":[";
  for (std::size_t i = 0; i < c.controllers.size(); ++i) {
    out += i ? ",\n{" : "\n{";
    controller_json(out, c.controllers[i]);
    out += "}";
  }
  out += "],\n\"columns\":[";
  for (std::size_t i = 0; i < c.columns.size(); ++i) {
    out += i ? ",\n{" : "\n{";
    column_change_json(out, c.columns[i]);
    out += "}";
  }
  out += "]\n}\n";
}

void compare_columns_csv(Sink& out, const Comparison& c) {
  out += "series,column,unit,baseline_mean,baseline_p95,baseline_max,new_mean,new_p95,new_max,change_percent\n";
  for (const ColumnChange& ch : c.columns) {
    out += csv_field(ch.series_id) + "," + csv_field(ch.column) + "," + csv_field(ch.group);
    // The order of these six values must match the header line above.
    for (double v : {ch.base.mean, ch.base.p95, ch.base.max, ch.now.mean, ch.now.p95, ch.now.max}) {
      out += ',';
      out += json_number(v);
    }
    out += ',';
    // Without a percentage the last field stays empty, but its comma is already written, so each
    // record keeps ten fields.
    if (ch.change_percent) out += json_number(*ch.change_percent);
    out += '\n';
  }
}

void compare_pair_csv(Sink& out, const Comparison& c, const SeriesPair& p) {
  out += "seconds";
  // Takes the pair's shared columns together, whatever their group, where the charts split them.
  for (const auto& col : p.columns) out += "," + csv_field("baseline " + p.base->columns[col.first].name);
  for (const auto& col : p.columns) out += "," + csv_field("new " + p.now->columns[col.second].name);
  out += '\n';
  merged_rows(c, p, p.columns, [&](const std::vector<double>& cells) {
    for (std::size_t k = 0; k < cells.size(); ++k) {
      if (k) out += ',';
      // An empty field stands for the other run's cell and equally for a sample that was not
      // finite.
      if (std::isfinite(cells[k])) out += json_number(cells[k]);
    }
    out += '\n';
  });
}

}  // namespace orvex_view
