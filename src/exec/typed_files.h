// Whether a file typed into the report is whole: a full temp folder or a
// producer ended early leaves a file short, which the report would show as
// if it were complete.
#pragma once

#include <optional>
#include <string>

#include "orvex/temp_file_list.h"

namespace orvex {

// What is wrong with the file for how its producer ends it ("has no
// closing stamp", "is missing", ...), or nothing when it is whole.
std::optional<std::string> typed_file_fault(const std::string& path, FileEnd end);

// The file's last byte is a line feed (an empty or missing file has none).
bool file_ends_in_line_end(const std::string& path);

}  // namespace orvex
