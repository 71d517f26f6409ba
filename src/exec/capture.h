// Controller output that orvex reads itself, through files in the temp
// directory. The caller owns the stream until close_capture.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace orvex {

// Runs the command on the current controller, its standard output into
// tmp.out; ends the program when the file cannot be opened.
std::FILE* capture_output(const std::string& command);
// Runs "ls <path>" on the current controller, its standard error into lsout.
std::FILE* capture_listing(const std::string& path);
void close_capture(std::FILE* stream);

// Reads the next piece of a line of at most 4095 characters, newline kept
// as the stream gives it; false at the end.
bool read_capture_line(std::FILE* stream, std::string* line);

// Every line of a capture, closing it.
std::vector<std::string> capture_lines(const std::string& command);

}  // namespace orvex
