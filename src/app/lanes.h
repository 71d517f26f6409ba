// Controllers collected in lanes: with --parallel=N up to N of them at once,
// each on a thread of its own, their report and progress copied in table
// order as each is done, so that the report reads as the sequential one.
#pragma once

#include <functional>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/process_state.h"
#include "orvex/service_flags.h"

namespace orvex {

// What one controller's phase works on: its record, the flags and tanvel
// lists of its own run, and the sink its commands write to.
using ControllerBody =
    std::function<MaybeEnd(ControllerRecord&, ServiceFlags&, TanvelCommandLists&, CommandSink&)>;

// Runs the body for every controller, in table order, up to `parallel` at
// once, each lane with a sink of its own over the lane's files; with one at
// a time, on the calling thread with the process's flags and lists and the
// run's sink, which also takes the lanes' copies. The first end in table
// order ends it; what later controllers wrote is left out, their lanes
// stopped.
MaybeEnd for_each_controller(CommandSink& run_sink, const ControllerBody& body);

// The Ctrl-C handler's part: lanes started before it took over stop where
// they are, and what they wrote that is not yet copied is copied, in table
// order, into the run's sink.
void stop_lanes_and_copy(const CommandSink& run_sink);

}  // namespace orvex
