// The run's temp directory, its error log, the per-target folders and the
// copy of a target's background files into the report.
#pragma once

#include <string>

namespace orvex {

void setup_temp_directory();
void create_target_directories();
void remove_temp_directory();
// Types every listed file of the target's own folder into the report.
void dump_temp_files(const std::string& target);
// Adds a file to this iteration's list; false when the list is full.
bool add_temp_file(const std::string& path);

}  // namespace orvex
