#include "host/monitor_lines.h"

#include <cmath>

#include "core/output.h"

namespace orvex {

std::string monitor_legend_line(const std::string& heading, const std::string& source) {
  return heading + " \t== " + source;
}

std::string system_header(std::span<const char* const> headings) {
  std::string header;
  for (const char* heading : headings) header += format("\t%-7s", heading);
  return header;
}

std::string system_row(int offset_seconds, std::span<const std::optional<long long>> values) {
  std::string line = format("%d s", offset_seconds);
  for (const std::optional<long long>& value : values) {
    line += value ? format("\t%7lld", *value) : "\t       ";
  }
  return line;
}

std::string format_disk_value(DiskFormat format_class, double value) {
  switch (format_class) {
    case DiskFormat::four_decimals:
      return format("%8.4f", value);
    case DiskFormat::one_decimal:
      return format("%8.1f", value);
    case DiskFormat::integer:
      break;
  }
  // Out of range or not a number: 0, never undefined behaviour.
  constexpr double kLimit = 9.0e18;
  long long whole = std::isfinite(value) && std::fabs(value) < kLimit
                        ? static_cast<long long>(std::trunc(value))
                        : 0;
  return format("%8lld", whole);
}

std::string disk_header(std::span<const char* const> headings) {
  std::string header(16, ' ');
  for (const char* heading : headings) header += format("%-8s", heading);
  return header;
}

std::string padded_instance(const std::string& instance) {
  return instance.size() < 8 ? std::string(8 - instance.size(), ' ') + instance : instance;
}

std::string disk_row(const std::string& instance_text, int offset_seconds,
                     std::span<const DiskFormat> formats,
                     std::span<const std::optional<double>> values) {
  std::string line = instance_text + format(" %ds", offset_seconds);
  for (std::size_t c = 0; c < formats.size() && c < values.size(); ++c) {
    line += values[c] ? format_disk_value(formats[c], *values[c]) : std::string(8, ' ');
  }
  return line;
}

}  // namespace orvex
