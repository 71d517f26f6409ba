// Names read from a controller listing. Every one stands in a host command
// line; some also become host file names. Each use has its rule, applied
// before the name is used.
#pragma once

#include <string>
#include <vector>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"

namespace orvex {

// A name a controller file can have that is also safe unquoted in a command
// line and as a Windows file name: no blank, control character,
// " & | < > ^ % ; \ / : * ?, no "..", no trailing dot, no reserved device name.
bool is_listing_name(const std::string& name);

enum class ListedNameUse {
  host_file,            // also names a host file: is_listing_name
  controller_argument,  // only goes into a controller command: is_safe_name
};
// True when the name passes the rule of its use.
bool fits_use(const std::string& name, ListedNameUse use);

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
// A name the rule of its use refuses is logged and skipped; it does not
// count toward the limit.
ListingNames listing_names(const CommandSink& sink, const ControllerRecord& controller,
                           const std::string& dir, const std::string& word, std::size_t limit,
                           ListedNameUse use = ListedNameUse::host_file);

}  // namespace orvex
