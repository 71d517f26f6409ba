// The worker files the poststats phase types into the report, and how the
// viewer reads each: as a sampled table, or as text that is not plotted.
#pragma once

#include <string>

namespace orvex_view {

enum class Interval {
  kSetting,     // the run's SAMPLE_INTERVAL
  kOneSecond,   // samples every second by its command
  kRowOffsets,  // rows carry their own offsets ("10s")
  kDerived,     // spread over the stamps, or one second
};

struct SamplerFile {
  const char* prefix;  // file name begins with
  const char* suffix;  // and ends with
  bool table;          // read as a sampled table
  Interval interval;
  const char* reason;  // why it is not plotted, for text files
};

// The row that describes a file name, or a generic one for unknown files.
const SamplerFile& sampler_file(const std::string& name);

}  // namespace orvex_view
