// Every file of the controller's /etc/log into the report, once per run.
#pragma once

#include <string>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/run_settings.h"

namespace orvex {

// In the last iteration with -L: up to 100 log files, each under its command
// banner, the last listed first.
MaybeEnd capture_controller_logs(const CommandSink& sink, ControllerRecord& controller,
                                 const RunSettings& run);

// "rdfile /etc/log/NAME".
std::string log_read_command(const std::string& name);

}  // namespace orvex
