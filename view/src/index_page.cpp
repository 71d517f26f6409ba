/*
 * Reduces each report to a row of display strings, then writes the rows as one HTML table.
 * index_entry does the reduction and leaves its text unescaped; index_html sorts the entries and
 * escapes that text as it writes. Only the start time stays a number between the two, because the
 * sort needs it.
 */
#include "index_page.h"

#include <algorithm>

#include "json_text.h"
#include "page_script.h"
#include "stamp.h"

namespace orvex_view {

IndexEntry index_entry(const Report& r, const std::string& report_path, const std::string& page) {
  IndexEntry e;
  e.report = report_path;
  e.page = page;
  e.start = r.run.start;
  // Names are joined with ", ", the separator being skipped while the text is still empty; a
  // report without controllers shows "-".
  for (const ControllerInfo& c : r.controllers) e.controllers += (e.controllers.empty() ? "" : ", ") + c.name;
  if (e.controllers.empty()) e.controllers = "-";
  e.status = r.run.status();
  // The run's own total wins, even when it is 0, since only its presence is tested. Otherwise a
  // start of 1000 and an end of 1090 give "90 s", and with either one absent the text is
  // "unknown".
  e.duration = r.run.total_running_seconds ? std::to_string(*r.run.total_running_seconds) + " s"
               : (r.run.start && r.run.end) ? std::to_string(*r.run.end - *r.run.start) + " s"
                                            : "unknown";
  const Problems& p = r.problems;
  e.problems = std::to_string(p.failed.count) + " failed, " + std::to_string(p.excluded.count) + " excluded, " +
               std::to_string(p.timed_out.count) + " timed out, " + std::to_string(p.workers_ended.count) +
               " workers ended, " + std::to_string(files_not_plotted(r)) + " files not plotted or not wholly";
  return e;
}

// Takes the entries by value, so sorting leaves the caller's list as it was.
void index_html(Sink& out, std::vector<IndexEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
    if (a.start && b.start) return *a.start < *b.start;
    // Two unknown times compare as equal, so the stable sort keeps their order: 5, unknown, 3
    // becomes 3, 5, unknown.
    return a.start.has_value() && !b.start.has_value();
  });
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>orvex runs</title>\n<style>";
  out += kPageStyle;
  out += "</style>\n</head>\n<body>\n<h1>orvex runs</h1>\n<p id=\"summary-line\">" + std::to_string(entries.size()) +
         " reports, earliest first.</p>\n<table id=\"runs\"><tr><th>when</th><th>report</th><th>controllers</th>"
         "<th>status</th><th>duration</th><th>problems</th></tr>\n";
  for (const IndexEntry& e : entries) {
    out += "<tr><td>" + (e.start ? iso_utc(*e.start) : std::string("unknown")) + "</td><td>";
    if (e.page.empty()) {
      out += html_escape(e.report);
    } else {
      // Percent-encoding makes the name a link, and escaping then fits it into the attribute.
      out += "<a href=\"" + html_escape(relative_link(e.page)) + "\">" + html_escape(e.report) + "</a>";
    }
    out += "</td><td>" + html_escape(e.controllers) + "</td><td>" + html_escape(e.status) + "</td><td>" +
           html_escape(e.duration) + "</td><td>" + html_escape(e.problems) + "</td></tr>\n";
  }
  out += "</table>\n</body></html>\n";
}

}  // namespace orvex_view
