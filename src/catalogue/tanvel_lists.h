// The two lists of command templates that the catalogues collect for a
// controller and phase, to be run once in every tanvel.
#pragma once

#include <string>
#include <vector>

#include "orvex/process_state.h"

namespace orvex {

// Adds a template to the end of a list. A text longer than
// limits::kCommandTemplate is cut there; a full list takes no more.
void append_tanvel_template(std::vector<std::string>& list, const std::string& text);

// Leaves both lists with no entries; each catalogue run starts with it.
void empty_tanvel_lists(TanvelCommandLists& lists);

}  // namespace orvex
