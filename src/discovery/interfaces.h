// Virtual network interfaces (vifs) of a controller, from "vif status".
#pragma once

#include <string>
#include <vector>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"

namespace orvex {

// The names before the first ":" of the "VIF Type" lines that are not
// "default:" lines; names unfit for a host file name are left out, at most
// limits::kInterfaces.
std::vector<std::string> vif_names_from_status(const std::vector<std::string>& lines);

// Fills the record's interface list from the controller.
MaybeEnd discover_interfaces(const CommandSink& sink, ControllerRecord& record);

}  // namespace orvex
