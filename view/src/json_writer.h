// The whole report as one JSON document: run metadata, the controllers, the
// sections index, every series, what was not plotted, the problem lists and
// the before/after changes.
#pragma once

#include <string>

#include "output_file.h"
#include "report.h"

namespace orvex_view {

void report_json(Sink& out, const Report& report);
std::string report_json(const Report& report);
// The series alone, as the page's script reads them.
void series_json(Sink& out, const Report& report);
std::string series_json(const Report& report);

}  // namespace orvex_view
