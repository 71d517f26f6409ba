// Tanvels (virtual controllers) of a controller: their names from
// "tanvel status" and their root paths from "tanvel status -r".
#pragma once

#include <string>
#include <vector>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"

namespace orvex {

// The tanvel names of "tanvel status" output: the first word of each line,
// tanvel0 lines skipped, reading stopped at "not licensed" or "zenthary
// license"; unsafe names left out, at most limits::kTanvels.
std::vector<std::string> tanvel_names_from_status(const std::vector<std::string>& lines);

// The first word of every tanvel line of "tanvel status" output, safe or
// not, with the same skipping and stopping rules and no limit.
std::vector<std::string> tanvel_candidates_from_status(const std::vector<std::string>& lines);

// Tanvels with their root paths, in the order of the names; equal sizes.
struct TanvelPaths {
  std::vector<std::string> names;
  std::vector<std::string> paths;
};

// Pairs each name with the first usable Path line of its own block of
// "tanvel status -r" output: from the line whose first word is the name to
// the next line whose first word names a tanvel (tanvel0 included). A name without one, or
// an unsafe name, is left out; at most limits::kTanvels are kept.
TanvelPaths pair_tanvel_paths(const std::vector<std::string>& names,
                              const std::vector<std::string>& lines);

// Fills the record's tanvel names and paths from the controller; both stay
// empty when it has no tanvels.
MaybeEnd discover_tanvels(const CommandSink& sink, ControllerRecord& record);

}  // namespace orvex
