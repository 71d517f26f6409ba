// The self-contained page: the run summary, the problem lists, what was not
// plotted, a chart per column group of every series (drawn by the inlined
// dygraphs), the before/after changes and the sections index.
#pragma once

#include <string>
#include <string_view>

#include "output_file.h"
#include "report.h"

namespace orvex_view {

// The inlined charting library (generated at build time).
extern const std::string_view kDygraph_js;
extern const std::string_view kDygraph_css;

void report_html(Sink& out, const Report& report, const std::string& source_name);
std::string report_html(const Report& report, const std::string& source_name);
// How many charts the page draws.
std::size_t chart_count(const Report& report);

}  // namespace orvex_view
