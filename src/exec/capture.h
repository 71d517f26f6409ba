// Controller output that orvex reads itself, through files in the temp
// directory. The caller owns the stream until close_capture. Each runs for
// the sink: its scratch files, errors and children are the sink's.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"

namespace orvex {

// An open capture, or the end of the run when its file cannot be opened (the
// message is reported) or its command could not be killed.
struct Capture {
  std::FILE* stream = nullptr;
  MaybeEnd end;
};

// Runs the command on the controller, its standard output into tmp.out; its
// standard error into error_file when one is named, else nowhere.
Capture capture_output(const CommandSink& sink, const ControllerRecord& controller,
                       const std::string& command, const std::string& error_file = "");
// Runs "ls <path>" on the controller, its standard error into lsout.
Capture capture_listing(const CommandSink& sink, const ControllerRecord& controller,
                        const std::string& path);
void close_capture(std::FILE* stream);

// Reads the next piece of a line of at most 4095 characters, newline kept
// as the stream gives it; false at the end.
bool read_capture_line(std::FILE* stream, std::string* line);

// Every line of a capture, closed again; or the end of the run.
struct CaptureLines {
  std::vector<std::string> lines;
  MaybeEnd end;
};
CaptureLines capture_lines(const CommandSink& sink, const ControllerRecord& controller,
                           const std::string& command);

// The first lines of a file, at most `most`, without their line ends; none
// when it cannot be read.
std::vector<std::string> first_lines(const std::string& path, std::size_t most);

}  // namespace orvex
