/*
 * Builds one HTML page from a Report and appends it to a Sink piece by piece: the run's summary
 * with the contents, the charts with their figures, the changes between the phases, and the index
 * of sections. Styles, series data and scripts are embedded in the page. Charts are written as
 * empty boxes whose attributes carry series and column indices. contents and charts walk the
 * series separately but number targets and charts alike, so the links and the ids have to be
 * changed together.
 */
#include "html_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "chart_script.h"
#include "json_text.h"
#include "json_writer.h"
#include "page_script.h"
#include "stamp.h"

namespace orvex_view {
namespace {

// Text taken from the report passes through here before it enters markup, also inside attribute
// values such as data-title.
std::string esc(const std::string& s) { return html_escape(s); }
// Declared ahead, with contents, because summary calls both before they are defined.
std::string summary_line(const Report& r);
void contents(Sink& out, const Report& r);

std::string when(const std::optional<long long>& t) {
  return t ? iso_utc(*t) : std::string("unknown");
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : ", ") + s;
  return out.empty() ? "-" : out;
}

void row(Sink& out, const std::string& key, const std::string& value) {
  out += "<tr><th>" + esc(key) + "</th><td>" + esc(value) + "</td></tr>\n";
}

void note_list(Sink& out, const char* title, const char* id, const NoteList& list) {
  // Written even for a count of zero, only closed, because the contents link to the id of the
  // failed list.
  out += "<details id=\"" + std::string(id) + "\"" + (list.count ? " open" : "") + "><summary>" + title +
         ": " + std::to_string(list.count) + "</summary>\n";
  if (!list.items.empty()) {
    out += "<table><tr><th>target</th><th>command</th><th>what happened</th></tr>\n";
    for (const CommandNote& n : list.items) {
      out += "<tr><td>" + esc(n.target) + "</td><td>" + esc(n.command) + "</td><td>" + esc(n.detail) +
             "</td></tr>\n";
    }
    out += "</table>\n";
    // The count can exceed the notes kept: a count of 250 with 200 items ends in "... and 50
    // more".
    if (list.count > static_cast<long long>(list.items.size())) {
      out += "<p>... and " + std::to_string(list.count - static_cast<long long>(list.items.size())) +
             " more (all in the JSON document's counts).</p>\n";
    }
  }
  out += "</details>\n";
}

void summary(Sink& out, const Report& r, const std::string& source) {
  const RunInfo& run = r.run;
  bool bad = run.status() != "completed";
  out += "<h1>orvex report: " + esc(run_title(r, source)) + "</h1>\n";
  out += "<p class=\"verdict" + std::string(bad ? " bad" : "") + "\" id=\"verdict\">" + esc(run.verdict()) +
         "</p>\n<p id=\"summary-line\">" + esc(summary_line(r)) + "</p>\n";
  contents(out, r);
  out += "<h2>Run</h2>\n<table id=\"run\">\n";
  row(out, "report", source);
  row(out, "status", run.status());
  row(out, "orvex version", run.version.empty() ? "unknown" : run.version);
  row(out, "host", run.host.empty() ? "unknown" : run.host);
  row(out, "command line", run.command_line);
  row(out, "start", when(run.start));
  row(out, "end", when(run.end));
  // The run's own figure comes first. Without it the stamps are subtracted, which needs both:
  // start 100 and end 160 give "60 s (first to last stamp)".
  std::string duration = run.total_running_seconds ? std::to_string(*run.total_running_seconds) + " s (run statistics)"
                         : (run.start && run.end)  ? std::to_string(*run.end - *run.start) + " s (first to last stamp)"
                                                   : "unknown";
  row(out, "duration", duration);
  row(out, "iterations", std::to_string(run.iterations_seen) + " seen of " +
                             std::to_string(run.iterations_requested) + " requested");
  // Dropped sections are added back in, so this number can be higher than the one in the index of
  // sections.
  row(out, "size", std::to_string(run.bytes) + " bytes, " + std::to_string(run.lines) + " lines, " +
                       std::to_string(r.sections.size() + static_cast<std::size_t>(r.sections_dropped)) +
                       " command sections");
  if (run.pretend) row(out, "pretend lines", std::to_string(run.pretend_lines));
  out += "</table>\n<h2>Controllers</h2>\n";
  if (r.controllers.empty()) {
    out += "<p>No controller in this report.</p>\n";
  } else {
    out += "<table id=\"controllers\"><tr><th>name</th><th>release</th><th>licensed services</th>"
           "<th>stats mode</th><th>tanvels</th><th>interfaces</th></tr>\n";
    for (const ControllerInfo& c : r.controllers) {
      out += "<tr><td>" + esc(c.name) + "</td><td>" + esc(c.release.empty() ? "-" : c.release) + "</td><td>" +
             esc(joined(c.services)) + "</td><td>" + esc(c.stats_mode.empty() ? "-" : c.stats_mode) +
             "</td><td>" + esc(joined(c.tanvels)) + "</td><td>" + esc(joined(c.interfaces)) + "</td></tr>\n";
    }
    out += "</table>\n";
  }
  out += "<h2>Commands</h2>\n";
  note_list(out, "Failed (error log)", "failed", r.problems.failed);
  note_list(out, "Excluded", "excluded", r.problems.excluded);
  note_list(out, "Timed out and killed", "timed-out", r.problems.timed_out);
  note_list(out, "Took 60 seconds or longer", "long-running", r.problems.long_running);
  note_list(out, "Background workers ended", "workers-ended", r.problems.workers_ended);
  out += "<h2>Not plotted</h2>\n";
  // Both branches carry the id not-plotted, so the link in the contents has a target either way.
  if (r.not_plotted.empty()) {
    out += "<p id=\"not-plotted\">Every sampler file was plotted.</p>\n";
  } else {
    out += "<table id=\"not-plotted\"><tr><th>target</th><th>file</th><th>iteration</th><th>line</th>"
           "<th>why</th></tr>\n";
    for (const NotPlotted& n : r.not_plotted) {
      out += "<tr><td>" + esc(n.target) + "</td><td>" + esc(n.file) + "</td><td>" + std::to_string(n.iteration) +
             "</td><td>" + std::to_string(n.line) + "</td><td>not plotted: " + esc(n.reason) + "</td></tr>\n";
    }
    out += "</table>\n";
  }
}

// Target c1, source disk, instance d0 and group ms give "c1 disk d0 (ms)"; an empty instance
// leaves no extra space.
std::string chart_title(const Series& s, const std::string& group) {
  return s.target + " " + s.source + (s.instance.empty() ? "" : " " + s.instance) + " (" + group + ")";
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string figure(double v) {
  // Callers pass NAN for a figure they do not have, and it shows as a dash.
  if (!std::isfinite(v)) return "-";
  char buf[48];
  // Whole numbers below 1e15 print without decimals, the rest with two: 3 gives "3" and 3.14159
  // gives "3.14". snprintf cuts a longer text to the buffer.
  std::snprintf(buf, sizeof buf, v == std::floor(v) && std::fabs(v) < 1e15 ? "%.0f" : "%.2f", v);
  return buf;
}

// What a reader wants first: how much there is and how much is missing.
std::string summary_line(const Report& r) {
  // A set, so a file counts once however many series came from it, and also when it is in
  // not_plotted as well. The newline keeps target and file name apart: "a" with "bc" is not "ab"
  // with "c".
  std::set<std::string> files;
  for (const Series& s : r.series) files.insert(s.target + '\n' + s.source);
  for (const NotPlotted& n : r.not_plotted) files.insert(n.target + '\n' + n.file);
  return counted(r.controllers.size(), "controller", "controllers") + ", " +
         counted(files.size(), "sampler file", "sampler files") + ", " + counted(chart_count(r), "chart", "charts") +
         "; " + counted(files_not_plotted(r), "file", "files") + " not plotted or not wholly";
}

// Links to every part, every target and every chart.
void contents(Sink& out, const Report& r) {
  out += "<nav id=\"contents\"><h2>Contents</h2>\n<ul><li><a href=\"#run\">Run</a></li>"
         "<li><a href=\"#controllers\">Controllers</a></li><li><a href=\"#failed\">Commands</a></li>"
         "<li><a href=\"#not-plotted\">Not plotted</a></li><li><a href=\"#plots\">Plots</a>";
  std::string last_target;
  // Both counters must advance just as in charts: target with each change of target, n with each
  // column group. Otherwise the links would lead to the wrong heading or chart.
  int target = -1, n = 0;
  for (const Series& s : r.series) {
    // The test for target < 0 gives the first series its entry even if its target is empty and so
    // equals the initial last_target.
    if (s.target != last_target || target < 0) {
      // The first target opens the nested list and each later one closes the item before it; the
      // last item and the list are closed after the loop.
      out += target < 0 ? "<ul>" : "</li>";
      ++target;
      last_target = s.target;
      out += "<li><a href=\"#target-" + std::to_string(target) + "\">" + esc(s.target) + "</a>:";
    }
    for (const ColumnGroup& g : column_groups(s)) {
      out += " <a href=\"#chart-" + std::to_string(n++) + "\">" + esc(s.source + (s.instance.empty() ? "" : " " + s.instance) +
                                                               " (" + g.group + ")") + "</a>";
    }
  }
  if (target >= 0) out += "</li></ul>";
  out += "</li><li><a href=\"#before-after\">Before and after</a></li><li><a href=\"#sections-index\">Sections</a></li>"
         "</ul></nav>\n";
}

// Min, mean and max of each column of a chart, under it.
void stats_table(Sink& out, const Series& s, const ColumnGroup& g) {
  // These are indexed by position in the group, and g.columns[k] gives the column in the series.
  // The infinities let the first finite value replace both bounds.
  std::vector<double> lo(g.columns.size(), INFINITY), hi(g.columns.size(), -INFINITY), sum(g.columns.size(), 0);
  std::vector<long long> n(g.columns.size(), 0);
  for (Rows::Row row : s.rows) {
    for (std::size_t k = 0; k < g.columns.size(); ++k) {
      double v = row[g.columns[k]];
      // Gaps count neither in the mean nor in the samples: 2, NaN and 4 give a mean of 3 over 2
      // samples.
      if (!std::isfinite(v)) continue;
      lo[k] = std::min(lo[k], v);
      hi[k] = std::max(hi[k], v);
      sum[k] += v;
      ++n[k];
    }
  }
  out += "<table class=\"stats\"><tr><th>column</th><th>min</th><th>mean</th><th>max</th><th>samples</th>";
  for (const auto& [label, values] : s.summary) out += "<th>sampler's " + esc(label) + "</th>";
  out += "</tr>\n";
  for (std::size_t k = 0; k < g.columns.size(); ++k) {
    // A column without one finite sample shows dashes; n[k] guards against printing the initial
    // infinities and against dividing by zero.
    out += "<tr><td>" + esc(s.columns[g.columns[k]].name) + "</td><td>" + figure(n[k] ? lo[k] : NAN) + "</td><td>" +
           figure(n[k] ? sum[k] / static_cast<double>(n[k]) : NAN) + "</td><td>" + figure(n[k] ? hi[k] : NAN) +
           "</td><td>" + std::to_string(n[k]) + "</td>";
    for (const auto& summary : s.summary) {
      // The sampler's own figures are indexed by the column in the series, not by k. A summary
      // shorter than the column list gives a dash.
      out += "<td>" + figure(g.columns[k] < summary.second.size() ? summary.second[g.columns[k]] : NAN) + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
}

void charts(Sink& out, const Report& r) {
  out += "<h2 id=\"plots\">Plots</h2>\n<p><span id=\"chart-status\">" + std::to_string(chart_count(r)) +
         " charts</span> (drag to zoom, double-click to zoom out; values follow the pointer; click a name under a "
         "chart to hide or show its line; times in UTC)</p>\n";
  if (r.series.empty()) out += "<p>No sampled series in this report.</p>\n";
  std::string last_target;
  int n = 0, target = -1;
  for (std::size_t i = 0; i < r.series.size(); ++i) {
    const Series& s = r.series[i];
    // The same test as in contents. A target that returns after another one gets a new heading and
    // a new number in both places.
    if (s.target != last_target || target < 0) {
      out += "<h3 id=\"target-" + std::to_string(++target) + "\">" + esc(s.target) + "</h3>\n";
      last_target = s.target;
    }
    for (const ColumnGroup& g : column_groups(s)) {
      std::string cols;
      // Indices into s.columns, so columns 1 and 3 become "1,3"; data-series is the index into
      // r.series.
      for (std::size_t c : g.columns) cols += (cols.empty() ? "" : ",") + std::to_string(c);
      out += "<div class=\"chart-box\"><div class=\"chart\" id=\"chart-" + std::to_string(n++) + "\" data-series=\"" +
             std::to_string(i) + "\" data-columns=\"" + cols + "\" data-group=\"" + esc(g.group) + "\" data-title=\"" +
             esc(chart_title(s, g.group)) + "\"></div>\n";
      stats_table(out, s, g);
      out += "</div>\n";
    }
  }
}

void changes(Sink& out, const Report& r) {
  out += "<h2 id=\"before-after\">Before and after</h2>\n<p>" + std::to_string(r.commands_compared) +
         " commands ran in both phases; " + std::to_string(r.changes.size()) + " of them printed different lines";
  if (r.commands_not_compared) out += "; " + std::to_string(r.commands_not_compared) + " were too large to compare";
  out += ".</p>\n<div id=\"changes\">\n";
  std::string last;
  for (const Change& c : r.changes) {
    // A heading is written when the target changes, so a target's changes share one heading only
    // if they stand next to each other.
    if (c.target != last) {
      out += "<h3>" + esc(c.target) + "</h3>\n";
      last = c.target;
    }
    // The counts are kept apart from the lists, so the heading can name more lines than are
    // printed below it.
    out += "<details><summary>" + esc(c.command) + " (iteration " + std::to_string(c.iteration) + "): " +
           std::to_string(c.removed_count) + " lines only before, " + std::to_string(c.added_count) +
           " only after</summary><pre>";
    for (const std::string& l : c.removed) out += "<span class=\"removed\">- " + esc(l) + "</span>\n";
    for (const std::string& l : c.added) out += "<span class=\"added\">+ " + esc(l) + "</span>\n";
    out += "</pre></details>\n";
  }
  out += "</div>\n";
}

void sections(Sink& out, const Report& r) {
  // Limits the rows of the table and so the size of the page; the heading still gives the full
  // number of sections kept.
  const std::size_t shown = 5000;
  out += "<h2 id=\"sections-index\">Sections</h2>\n<details><summary>" + std::to_string(r.sections.size()) +
         " sections (the JSON document lists them all)</summary>\n<table id=\"sections\"><tr><th>line</th>"
         "<th>iteration</th><th>phase</th><th>target</th><th>label</th><th>command</th><th>seconds</th></tr>\n";
  for (std::size_t i = 0; i < r.sections.size() && i < shown; ++i) {
    const Section& s = r.sections[i];
    // A negative exe_seconds leaves the last cell empty.
    out += "<tr><td>" + std::to_string(s.line) + "</td><td>" + std::to_string(s.iteration) + "</td><td>" +
           phase_name(s.phase) + "</td><td>" + esc(s.target) + "</td><td>" + esc(s.label) + "</td><td>" +
           esc(s.command) + "</td><td>" + (s.exe_seconds < 0 ? "" : std::to_string(s.exe_seconds)) + "</td></tr>\n";
  }
  out += "</table></details>\n";
}

}  // namespace

// One chart per column group. contents and charts call column_groups too, so this number, also
// given in data-charts-expected, agrees with the boxes written.
std::size_t chart_count(const Report& r) {
  std::size_t n = 0;
  for (const Series& s : r.series) n += column_groups(s).size();
  return n;
}

void report_html(Sink& out, const Report& r, const std::string& source) {
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>orvex: " +
         esc(run_title(r, source)) + "</title>\n<style>";
  out += kDygraph_css;
  out += kPageStyle;
  out += "</style>\n</head>\n<body data-charts-expected=\"" + std::to_string(chart_count(r)) + "\">\n";
  out += "<div id=\"script-errors\" hidden></div>\n";
  summary(out, r, source);
  charts(out, r);
  changes(out, r);
  sections(out, r);
  // The type keeps the browser from running the block, which is only data. Inline scripts run as
  // the parser reaches them, so the boxes and this data come before them, and the library comes
  // before the page's own script.
  out += "<script type=\"application/json\" id=\"orvex-series\">";
  series_json(out, r);
  out += "</script>\n<script>";
  out += kDygraph_js;
  out += "</script>\n<script>";
  out += chart_script(kPageScript);
  out += "</script>\n</body></html>\n";
}

// The same page through a Sink over a string, so the whole text is held in memory.
std::string report_html(const Report& report, const std::string& source_name) {
  std::string text;
  Sink out(&text);
  report_html(out, report, source_name);
  return text;
}

}  // namespace orvex_view
