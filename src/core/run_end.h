// What a lower floor hands back when the run cannot go on. The failure has
// already been reported where it happened; only the driver ends the process.
#pragma once

#include <optional>
#include <utility>

#include "platform/platform.h"

namespace orvex {

// The exit statuses a run can end with (README, docs/operator.md).
constexpr int kExitComplete = 0;
constexpr int kExitFailed = 1;
// Complete for every controller but those --skip_unreachable left out.
constexpr int kExitControllersLeftOut = 2;
// Ended by Ctrl-C: STATUS_CONTROL_C_EXIT, 0xC000013A (58 where only the low
// byte of a status is kept); on POSIX the platform ends with 128 + the signal.
constexpr int kExitInterrupted = kInterruptedStatus;

struct RunEnd {
  int status = kExitFailed;  // the process's exit status
  bool remove_temp = false;  // the temp directory goes first

  // A failure after which the temp directory goes, its files being of no use.
  static constexpr RunEnd failed_removing_temp() { return RunEnd{kExitFailed, true}; }
  // A failure that leaves the temp directory, if any, for the operator to see.
  static constexpr RunEnd failed_keeping_temp() { return RunEnd{kExitFailed, false}; }
  // An end with this status that leaves the temp directory, if any.
  static constexpr RunEnd keeping_temp(int status) { return RunEnd{status, false}; }
};

// Nothing, or the end of the run. A caller that drops one lets a run go on
// that was meant to end, so the compiler refuses it.
class [[nodiscard]] MaybeEnd : public std::optional<RunEnd> {
 public:
  using std::optional<RunEnd>::optional;
  MaybeEnd(std::optional<RunEnd> end) : std::optional<RunEnd>(std::move(end)) {}
};

}  // namespace orvex
