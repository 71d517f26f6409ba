// One line on the console that says the sampling period is alive, rewritten
// in place; it is erased before anything else is written, so the streams
// never carry a trace of it.
#pragma once

#include <string>

namespace orvex {

// Shows the text as the status line, replacing the one shown.
void show_status(const std::string& text);

// Erases the status line if one is shown.
void erase_status();

}  // namespace orvex
