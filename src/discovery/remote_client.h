// The remote-shell client, looked for before any controller command runs.
#pragma once

#include <vector>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/run_settings.h"

namespace orvex {

// The end of the run when the system's search cannot find the client that
// reaches the controllers: said on standard error and in the error log,
// with the package that brings it. Nothing when it is found, when there is
// no controller, or where the system says so itself when it starts one.
MaybeEnd check_remote_client(const CommandSink& sink, const RunSettings& run,
                             const std::vector<ControllerRecord>& controllers);

}  // namespace orvex
