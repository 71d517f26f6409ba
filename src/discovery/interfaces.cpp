#include "discovery/interfaces.h"

#include "core/output.h"
#include "discovery/safe_names.h"
#include "exec/capture.h"
#include "orvex/limits.h"

namespace orvex {

std::vector<std::string> vif_names_from_status(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    if (line.find("VIF Type") == std::string::npos) continue;
    if (line.find("default:") != std::string::npos) continue;
    // Each name becomes vifstat_NAME.out on the host.
    std::string name = clean_name(line.substr(0, line.find(':')));
    // A bad name skips one line, while a full list stops the scan. Without a colon the whole line
    // is tried as the name.
    if (!is_safe_file_name(name, limits::kInterfaceName)) continue;
    if (!append_within_limit(names, name, limits::kInterfaces)) break;
  }
  return names;
}

MaybeEnd discover_interfaces(const CommandSink& sink, ControllerRecord& record) {
  trace(sink, "Locating vifs");
  CaptureLines status = capture_lines(sink, record, "vif status");
  if (status.end) return status.end;
  record.vif_names = vif_names_from_status(status.lines);
  for (const std::string& name : record.vif_names) trace(sink, "VIF", name);
  return std::nullopt;
}

}  // namespace orvex
