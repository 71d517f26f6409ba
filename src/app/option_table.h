// The one-letter options as data: what follows each letter and what it sets.
// parse_command_line walks these rows; the tests walk them too.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/run_settings.h"

namespace orvex {

enum class Takes {
  nothing,  // a flag: the argument must be exactly the option
  value,    // the argument after the option is its value
  version,  // -v: acts at once, its form not examined
};

// The option's further effect: value is the text after the option, items
// its comma list when the row says list.
using Apply = MaybeEnd (*)(const CommandSink& sink, const std::string& value,
                           const std::vector<std::string>& items);

// A flag an option turns on or off.
struct FlagEffect {
  bool RunSettings::*flag = nullptr;
  bool value = false;
};
constexpr FlagEffect on(bool RunSettings::*flag) { return {flag, true}; }
constexpr FlagEffect off(bool RunSettings::*flag) { return {flag, false}; }
constexpr std::size_t kMostFlagEffects = 3;

// One row per option letter; a row names only the fields that differ from
// these defaults (a counted flag that does nothing).
//   letter     the character after "-" (case-sensitive)
//   takes      what follows the option (see Takes)
//   counted    counts as a recognised option; a command line needs one
//   list       the value is a comma list that must hold at least one item;
//              the items reach apply
//   max_value  the longest value accepted as a whole, 0 for no such limit
//   text       the setting that receives the value as typed, or null
//   sets       the flags the option sets, in order (unused places null)
//   apply      the option's further effect, or null
struct OptionRow {
  char letter = '\0';
  Takes takes = Takes::nothing;
  bool counted = true;
  bool list = false;
  std::size_t max_value = 0;
  std::string RunSettings::*text = nullptr;
  FlagEffect sets[kMostFlagEffects] = {};
  Apply apply = nullptr;
};

// Every option row, by letter (case aside).
std::span<const OptionRow> option_table();

}  // namespace orvex
