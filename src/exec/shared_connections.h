// With --ssh_share, a controller's foreground commands travel over one SSH
// connection that a holding plink keeps open (plink's -share), instead of a
// handshake each. Sharing is a saving, never a condition: whenever it does
// not work the commands connect one by one, as without the word.
#pragma once

#include <optional>
#include <string>

#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/run_settings.h"

namespace orvex {

// The remote prefix with words put right after the client's name, where
// plink reads options (after the host it reads the command).
std::string plink_prefix_with(const std::string& remote_prefix, const std::string& words);

// After the controller's connection check: starts its holder (its own plink
// invocation with "-share -N", streams on NUL) and gives it a moment to
// become the upstream. Logs once when it does not; its commands then
// connect one by one. Nothing without -S and --ssh_share, or when pretending.
void start_sharing(const CommandSink& sink, const ControllerRecord& record, const RunSettings& run);

// The line as it runs while the controller shares: its plink given -share.
// Nothing when the controller does not share (any more).
std::optional<std::string> shared_form(const CommandSink& sink, const ControllerRecord& record,
                                       const std::string& line);

// After a shared command completed with that status: true when it failed
// because its upstream went away, so it is to run once more on its own; the
// controller then shares no more.
bool lost_upstream(const CommandSink& sink, const ControllerRecord& record,
                   std::optional<unsigned long> status);

// The controller's last foreground command of the run is done.
void end_sharing(const ControllerRecord& record);

// Every way out of the run: every holder ends, with its tree, and none
// starts after. Logs a holder that could not be ended.
void end_all_sharing(const CommandSink& sink);

}  // namespace orvex
