// The two time forms of the report: the GMT stamp and the epoch line.
#pragma once

#include <string>

#include "orvex/command_sink.h"

namespace orvex {

long long current_time();
// "%a %b %d %X GMT %Y" in UTC, e.g. "Tue Mar 17 14:05:09 GMT 2009".
// A clock that cannot be read is logged for the sink.
std::string gmt_stamp(const CommandSink& sink);
// The stamp of a given moment; empty when it cannot be formed.
std::string format_gmt_stamp(long long seconds);
// "ORVEX_EPOCH: %d\n" on standard output.
void print_epoch(const CommandSink& sink);
// "ORVEX_EPOCH: <seconds>\n", as print_epoch writes it.
std::string epoch_line();

}  // namespace orvex
