// The two lists of command templates that the catalogues collect for the
// current controller and phase, to be run once in every tanvel.
#pragma once

#include <string>

namespace orvex {

// Adds a template to the end of the tanvel configuration list. A text longer
// than limits::kCommandTemplate is cut there; a full list takes no more.
void append_tanvel_config(const std::string& text);

// Adds a template to the end of the tanvel performance list, same limits.
void append_tanvel_perf(const std::string& text);

// Leaves both lists with no entries; each catalogue run starts with it.
void empty_tanvel_lists();

}  // namespace orvex
