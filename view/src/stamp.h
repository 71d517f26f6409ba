// The report's time stamps ("Tue Dec 22 11:22:32 GMT 2026") and the ISO
// 8601 form the CSV and JSON files use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex_view {

// Seconds since the epoch of a GMT stamp, or nothing when the text is not one.
std::optional<long long> parse_gmt_stamp(std::string_view text);
// "2026-12-22T11:22:32Z".
std::string iso_utc(long long epoch_seconds);

}  // namespace orvex_view
