// Time-stamped lines in the error log, one append per line: children append
// their standard error to the same file, so it is never held open.
#pragma once

#include <string>

namespace orvex {

void log_error(const std::string& message);

}  // namespace orvex
