// State that a controller keeps between client calls lives in the "state"
// folder of its controller folder. Several clients of one controller run at
// once, so every file there is replaced in one step, never rewritten in place.
#pragma once

#include <map>
#include <string>

#include "controller.h"

namespace ctlsim {

// Replaces state/<name> with content (write a private file, then rename it
// over the old one); a concurrent reader sees the old or the new file whole.
bool write_state_file(const Controller& controller, const std::string& name,
                      const std::string& content);

// Reads state/<name>; false when it does not exist.
bool read_state_file(const Controller& controller, const std::string& name, std::string* content);

// Removes state/<name>; false when it was not there. Of two clients that
// remove the same file, one succeeds.
bool remove_state_file(const Controller& controller, const std::string& name);

// A state file name for a prefix and a free-form key (an instance name):
// letters other than lower case, digits, "_", "-" and "." become "%XX", so
// keys that differ only in case or in forbidden characters keep apart.
std::string state_name(const std::string& prefix, const std::string& key);

// A state file of lines "KEY VALUE" (the value runs to the line end).
using StateRecord = std::map<std::string, std::string>;
bool read_state_record(const Controller& controller, const std::string& name, StateRecord* record);
bool write_state_record(const Controller& controller, const std::string& name,
                        const StateRecord& record);

// With a "record_command_lines" file in the controller folder: the client's
// command line (os::command_line) into state/cmdline-PID, so a test can see
// what stood on it.
void record_command_line(const Controller& controller, const std::string& command_line);

}  // namespace ctlsim
