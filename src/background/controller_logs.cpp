/*
 * Lists the controller's log folder, then reads each log with a command of its own, stopping at
 * the first one that ends the run.
 */
#include "background/controller_logs.h"

#include "background/listing_names.h"
#include "core/output.h"
#include "exec/command_forms.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {
constexpr std::size_t kMaxLogs = 100;
}  // namespace

std::string log_read_command(const std::string& name) { return "rdfile /etc/log/" + name; }

MaybeEnd capture_controller_logs(const CommandSink& sink, ControllerRecord& controller,
                                 const RunSettings& run) {
  // With 5 iterations, the calls in iterations 1 to 4 return here without contacting the
  // controller.
  if (!run.logs || process_state().current_iteration != run.iterations) return std::nullopt;
  trace(sink, "Reading logs");
  // A log's name goes only into the rdfile command, never into a host file.
  ListingNames found =
      listing_names(sink, controller, "/etc/log", "", kMaxLogs, ListedNameUse::controller_argument);
  // Tested before the names are used, so a listing that ended the run starts no reads.
  if (found.end) return found.end;
  if (found.full) progress(sink, "Note: Only first 100 log files read\n");
  for (auto it = found.names.rbegin(); it != found.names.rend(); ++it) {
    if (MaybeEnd end =
            run_end_after(run_controller_command(sink, controller, log_read_command(*it)))) {
      return end;
    }
  }
  return std::nullopt;
}

}  // namespace orvex
