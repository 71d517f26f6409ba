// What a lower floor hands back when the run cannot go on. The failure has
// already been reported where it happened; only the driver ends the process.
#pragma once

#include <optional>

namespace orvex {

struct RunEnd {
  int status = 1;            // the process's exit status
  bool remove_temp = false;  // the temp directory goes first
};

// The exit statuses a run can end with (README, docs/operator.md).
constexpr int kExitComplete = 0;
constexpr int kExitFailed = 1;
// Complete for every controller but those --skip_unreachable left out.
constexpr int kExitControllersLeftOut = 2;
// Ended by Ctrl-C: STATUS_CONTROL_C_EXIT, 0xC000013A (58 where only the low
// byte of a status is kept).
constexpr int kExitInterrupted = static_cast<int>(0xC000013Au);

// Nothing, or the end of the run.
using MaybeEnd = std::optional<RunEnd>;

}  // namespace orvex
