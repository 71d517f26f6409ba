// The fixed texts that say what the program is: the usage text and the
// one-line version banner.
#pragma once

namespace orvex {

// Writes the usage text to standard output, whatever -q says.
void print_usage();

// Writes "Orvex v<version> (<date>)" to standard error unless -q.
void print_version_line();

}  // namespace orvex
