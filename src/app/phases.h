// The prestats and poststats phases of one iteration, over the host and
// every controller in table order.
#pragma once

#include "core/run_end.h"
#include "orvex/command_sink.h"

namespace orvex {

// Fresh target folders, every controller's prestats catalogue and tanvel
// commands, the host's prestats, then the background workers. In
// configuration-only mode it also runs the poststats phase and the error-log
// section, removes the temp directory and ends the run with status 0.
MaybeEnd prestats_phase(CommandSink& sink);

// The host's poststats and files, then every controller's poststats
// catalogue, background collection, files and tanvel commands.
MaybeEnd poststats_phase(CommandSink& sink);

}  // namespace orvex
