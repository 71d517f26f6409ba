// How each controller is reached, and the check that it answers like one.
#pragma once

#include <string>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/run_settings.h"

namespace orvex {

// The rsh or plink invocation for a controller; ends in a space.
std::string build_remote_prefix(const ControllerRecord& record, const RunSettings& run);

// Which wrapping gives access to diagnostic commands, chosen from what the
// controller's help lists.
struct PrivWrapping {
  std::string prefix;
  std::string suffix;
};
PrivWrapping choose_priv_wrapping(bool lists_statit, bool lists_priv);

// Fills the transport and release fields, discovers tanvels and interfaces;
// the end of the run when the controller does not answer like a controller.
MaybeEnd probe_controller(const CommandSink& sink, ControllerRecord& record,
                          const RunSettings& run);

}  // namespace orvex
