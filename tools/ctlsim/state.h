// State that a controller keeps between client calls lives in the "state"
// folder of its controller folder. Several clients of one controller run at
// once, so every file there is replaced in one step, never rewritten in place.
#pragma once

#include <string>

#include "controller.h"

namespace ctlsim {

// Replaces state\<name> with content (write a private file, then rename it
// over the old one); a concurrent reader sees the old or the new file whole.
bool write_state_file(const Controller& controller, const std::string& name,
                      const std::string& content);

// Reads state\<name>; false when it does not exist.
bool read_state_file(const Controller& controller, const std::string& name, std::string* content);

}  // namespace ctlsim
