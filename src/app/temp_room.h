// The room a run needs in its temp folder, estimated before it starts, and
// the warning when the folder's file system has less: a full temp folder
// cuts the samplers' files and the error log.
#pragma once

#include <string>
#include <vector>

#include "orvex/command_sink.h"
#include "orvex/controller.h"
#include "orvex/run_settings.h"

namespace orvex {

// Bytes the run's temp folder holds at its fullest: one iteration's files
// of every controller and of the host (each prestats empties the folders of
// the one before), and the error log of every iteration.
long long temp_room_needed(const RunSettings& run,
                           const std::vector<ControllerRecord>& controllers);

// Warns, as progress does and in the error log, when the temp folder's
// file system has less free room than the run needs, and says how much.
// Says nothing when the system cannot tell the free room, or with -x or -t 0.
void warn_if_temp_room_short(const CommandSink& sink, const RunSettings& run,
                             const std::vector<ControllerRecord>& controllers,
                             const std::string& temp_dir);

}  // namespace orvex
