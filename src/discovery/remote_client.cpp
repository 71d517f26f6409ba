#include "discovery/remote_client.h"

#include "core/error_log.h"
#include "core/output.h"
#include "discovery/probe.h"
#include "platform/platform.h"

namespace orvex {

MaybeEnd check_remote_client(const CommandSink& sink, const RunSettings& run,
                             const std::vector<ControllerRecord>& controllers) {
  if (controllers.empty()) return std::nullopt;
  // The client is the first word of every controller line, whatever its form.
  const std::string prefix = build_remote_prefix(controllers.front(), run);
  const std::string client = prefix.substr(0, prefix.find(' '));
  const std::optional<MissingProgram> missing = platform().missing_program(client);
  if (!missing) return std::nullopt;
  std::string text = "The remote-shell client " + client + (run.ssh ? " (for -S)" : "") +
                     " is not on the PATH.";
  if (!missing->package.empty()) {
    text += " Install Debian's package " + missing->package + " (apt-get install " +
            missing->package + "), or put the folder that holds " + client + " on the PATH.";
  } else {
    text += " Put the folder that holds it on the PATH.";
  }
  text += " Quitting.";
  report_error(sink, "ERROR: " + text + "\n");
  log_error(sink, "FATAL: " + text);
  return RunEnd::failed_removing_temp();
}

}  // namespace orvex
