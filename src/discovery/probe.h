// How each controller is reached, and the check that it answers like one.
#pragma once

#include <string>

#include "orvex/controller.h"

namespace orvex {

// The rsh or plink invocation for a controller; ends in a space.
std::string build_remote_prefix(const ControllerRecord& record);

// Which wrapping gives access to diagnostic commands, chosen from what the
// controller's help lists.
struct PrivWrapping {
  std::string prefix;
  std::string suffix;
};
PrivWrapping choose_priv_wrapping(bool lists_statit, bool lists_priv);

// Fills the transport and release fields, discovers tanvels and interfaces;
// ends the program when the controller does not answer like a controller.
void probe_controller(ControllerRecord& record);

}  // namespace orvex
