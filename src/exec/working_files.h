// The run's temp directory, its error log, the per-target folders and the
// copy of a target's background files into the report.
#pragma once

#include <string>

#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/temp_file_list.h"

namespace orvex {

// Makes the run's temp directory and empty error log; the end of the run
// (message reported) when the log cannot be created. Each runs its commands
// and says what it does for the sink.
MaybeEnd setup_temp_directory(const CommandSink& sink);
void create_target_directories(const CommandSink& sink);
// Removes the temp directories that earlier runs left behind (a hard kill,
// a cut-short end): each whose process is gone, or whose id a process
// started after the directory was made has taken; its password file first.
// Any other directory whose id names a live process is kept, whatever that
// process is. Says once how many went; returns that count.
// A directory a run kept on purpose, to be read after a failure, is left
// alone as well.
int sweep_stale_temp_directories(const CommandSink& sink);
// Marks the run's temp directory as kept on purpose, so that no later run
// sweeps it.
void keep_temp_directory();
void remove_temp_directory(const CommandSink& sink);
// Types every listed file of the target's own folder where the sink's text
// goes. A file that is not whole for how its producer ends it is typed as
// it is, and named in the error log and among the run's losses.
MaybeEnd dump_temp_files(const CommandSink& sink, const std::string& target);
// The relative folder the profiles are copied into ("." gmon, with the
// dialect's separators, ending in one).
std::string profile_folder();
// Adds a file to this iteration's list, which grows as needed: no file is
// dropped at any controller count. end: how the producer ends a whole one.
void add_temp_file(const std::string& path, FileEnd end = FileEnd::unchecked);

}  // namespace orvex
