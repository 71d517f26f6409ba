// Names read from a controller listing. They go into host command lines and
// host file names, so every one passes a single rule before it is used.
#pragma once

#include <string>
#include <vector>

#include "core/run_end.h"
#include "orvex/controller.h"

namespace orvex {

// A name a controller file can have that is also safe unquoted in a command
// line and as a Windows file name: no blank, control character,
// " & | < > ^ % ; \ / : * ?, no "..", no trailing dot, no reserved device name.
bool is_listing_name(const std::string& name);

// The local time as "%d%d%d%d%d%d": years since 1900, month from 0, day,
// hour, minute, second, without leading zeros.
std::string local_time_tag(int years_since_1900, int month0, int day, int hour, int minute,
                           int second);
// The tag of the host's local time now.
std::string local_time_tag_now();

struct ListingNames {
  std::vector<std::string> names;  // in listing order
  bool full = false;               // the limit was reached
  MaybeEnd end;
};

// The entries of "ls DIR" (each line cut at its first blank) that contain
// the word (every entry but "." and ".." when it is empty), up to the limit.
// A name the rule refuses is logged and skipped.
ListingNames listing_names(const ControllerRecord& controller, const std::string& dir,
                           const std::string& word, std::size_t limit);

}  // namespace orvex
