// The three channels every part writes to: the report on standard output,
// progress and warnings on standard error, and debug traces. Texts are
// written as they are, never used as a format.
#pragma once

#include <string>
#include <string_view>

namespace orvex {

// printf-style formatting for the program's own literal formats only.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

void report(std::string_view text);            // standard output
void report_error(const std::string& text);    // standard error, whatever -q says
void progress(const std::string& text);        // standard error unless -q
void trace(const std::string& text);           // "DEBUG: %s\n" with -d
void trace(const std::string& label, const std::string& name);  // "DEBUG: %s: %s\n"

// Flushes every output stream, so that a child's output lands after ours.
void flush_all();

}  // namespace orvex
