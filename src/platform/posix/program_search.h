// The search a POSIX shell makes for a program named on a line, asked
// before the line runs: sh's "not found" is an exit status, 127, that a
// remote command could give as well.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace orvex {

// The program as sh would look for it: a name holding '/' as that path,
// any other in each folder of the search path (an empty entry is the
// current folder; an unset path is sh's default). Nothing when an
// executable file is found; else the Debian package that brings it, from
// the clients we know.
std::optional<MissingProgram> missing_program_on_path(const std::string& name,
                                                      const std::optional<std::string>& path);

}  // namespace orvex
