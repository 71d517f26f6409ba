// orvex-view --openmetrics / --push / --push-influx: the reports read, then
// one walk of their families into each output asked for.
#pragma once

#include <cstdio>

#include "command_line.h"

namespace orvex_view {

// 0 when every output was written or pushed whole, 1 otherwise; a failed
// push leaves the export file as it was.
int run_metrics(const ViewOptions& options, std::FILE* err);

}  // namespace orvex_view
