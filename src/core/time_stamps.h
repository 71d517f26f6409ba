// The two time forms of the report: the GMT stamp and the epoch line.
#pragma once

#include <string>

namespace orvex {

long long current_time();
// "%a %b %d %X GMT %Y" in UTC, e.g. "Tue Mar 17 14:05:09 GMT 2009".
std::string gmt_stamp();
// The stamp of a given moment; empty when it cannot be formed.
std::string format_gmt_stamp(long long seconds);
// "ORVEX_EPOCH: %d\n" on standard output.
void print_epoch();
// "ORVEX_EPOCH: <seconds>\n", as print_epoch writes it.
std::string epoch_line();

}  // namespace orvex
