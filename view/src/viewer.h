// The whole program short of main: read the report, write the page, the
// JSON document and the CSV folder, say what happened.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "report.h"

namespace orvex_view {

// Reads a whole report from a stream.
// With keep_config, also the controllers' configuration outputs.
Report read_report(std::FILE* in, bool keep_config = false, FigureSpool* spool = nullptr);

// Exit status: 0 when a report was read and every output written, 1 otherwise.
int run_viewer(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace orvex_view
