#include "exec/long_commands.h"

#include "core/error_log.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"
#include "core/output.h"

namespace orvex {

void record_long_command(const CommandSink& sink, const std::string& command,
                         const std::string& target, int iteration, int seconds) {
  if (!process_state().long_commands.add(
          LongCommand{command.substr(0, limits::kCommandLine),
                      target.substr(0, limits::kLongCommandTarget), iteration, seconds})) {
    std::string warning =
        "WARNING: Internal command log full of commands that took > 60 seconds to execute!";
    log_error(sink, warning);
    trace(sink, warning);
    trace(sink, "Please check error log for more details");
  }
}

void note_command_seconds(const CommandSink& sink, const std::string& command,
                          const std::string& target, long long seconds) {
  if (seconds < kLongCommandSeconds) return;
  record_long_command(sink, command, target, process_state().current_iteration,
                      static_cast<int>(seconds));
}

void report_long_commands(const CommandSink& sink) {
  log_error(sink, format("=== Report of Commands that took longer than %d seconds to execute ===",
                         kLongCommandSeconds));
  log_error(sink, "Host\t\tIteration\t\tTotal_Time\t\tCommand");
  for (const LongCommand& entry : process_state().long_commands.all()) {
    log_error(sink, format("%s\t\t%d\t\t%ds\t\t%s", entry.target.c_str(), entry.iteration,
                           entry.total_time, entry.command.c_str()));
  }
  log_error(sink, "=== End Command Report ===");
}

}  // namespace orvex
