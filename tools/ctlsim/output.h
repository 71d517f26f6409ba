// Writing a controller's answers through the client's own streams.
#pragma once

#include <string>

namespace ctlsim {

// Controller files may carry CR LF; answers are kept with "\n" only, and the
// client's text-mode streams turn each "\n" into CR LF as a real client does.
std::string unix_line_ends(const std::string& text);

// Copies text to standard output unchanged (never as a format).
void write_out(const std::string& text);

// Copies text to standard error unchanged (never as a format).
void write_err(const std::string& text);

}  // namespace ctlsim
