// The lines both host monitor files are made of, whichever system fills
// them: the legend, the header and the rows of the system table and of the
// disk table. A cell without a figure for its interval stays blank at its
// width, so that the columns keep their places.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace orvex {

// "HEADING \t== SOURCE": what a column shows and where it comes from.
std::string monitor_legend_line(const std::string& heading, const std::string& source);

// The system table: one header, then a row per sample, "\t%-7s" and
// "%d s" followed by "\t%7lld".
std::string system_header(std::span<const char* const> headings);
std::string system_row(int offset_seconds, std::span<const std::optional<long long>> values);

// The disk table: a header before each sample (sixteen blanks, "%-8s"), then
// a row per disk, "%8s %ds" and each value in its format.
enum class DiskFormat { integer, one_decimal, four_decimals };
// The value in its column's format: "%8d" (truncated), "%8.1f" or "%8.4f".
std::string format_disk_value(DiskFormat format, double value);
std::string disk_header(std::span<const char* const> headings);
// The instance right-justified in 8; padded before any escaping, so that
// escapes do not eat into the width.
std::string padded_instance(const std::string& instance);
// The instance as padded_instance gives it, made safe as the line needs.
std::string disk_row(const std::string& instance_text, int offset_seconds,
                     std::span<const DiskFormat> formats,
                     std::span<const std::optional<double>> values);

}  // namespace orvex
