// The three channels every part writes to: the report on standard output,
// progress and warnings on standard error, and debug traces. Texts are
// written as they are, never used as a format.
#pragma once

#include <string>
#include <string_view>

#include "orvex/command_sink.h"

namespace orvex {

// printf-style formatting for the program's own literal formats only.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Each writes where the sink's text goes: a lane's files, or our own
// streams.
void report(const CommandSink& sink, std::string_view text);  // standard output
// Standard error, whatever -q says.
void report_error(const CommandSink& sink, const std::string& text);
// Standard error unless -q, and not once the report is lost.
void progress(const CommandSink& sink, const std::string& text);
void trace(const CommandSink& sink, const std::string& text);     // "DEBUG: %s\n" with -d
// "DEBUG: %s: %s\n" with -d.
void trace(const CommandSink& sink, const std::string& label, const std::string& name);

// Notes the result of a write to the report (0 or the system's error): the
// first refused write is said on standard error, with the system's reason,
// and logged, where the sink's text goes.
void note_report_write(const CommandSink& sink, unsigned long error);
// A write to the report was refused: the report is incomplete.
bool report_lost();

// Flushes every output stream, so that a child's output lands after ours.
void flush_all();

}  // namespace orvex
