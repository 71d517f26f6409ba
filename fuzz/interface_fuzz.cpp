// Interfaces of "vif status": every name kept is safe as a host file name
// and in a command line, comes from a "VIF Type" line before its first ":",
// never from a "default:" line, and there are at most as many as the table
// holds.
#include "discovery/interfaces.h"

#include "discovery/safe_names.h"
#include "orvex/limits.h"
#include "support/fuzz_support.h"
#include "support/name_rules.h"

using namespace orvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = fuzz::lines_of(fuzz::text_of(data, size));
  fuzz::CleanState state;
  const std::vector<std::string> names = vif_names_from_status(lines);
  FUZZ_REQUIRE(names.size() <= limits::kInterfaces, std::to_string(names.size()));
  for (const std::string& name : names) {
    FUZZ_REQUIRE(fuzz::safe_as_file_name(name, limits::kInterfaceName), name);
    bool from_a_vif_line = false;
    for (const std::string& line : lines) {
      if (line.find("VIF Type") == std::string::npos || line.find("default:") != std::string::npos) continue;
      from_a_vif_line = from_a_vif_line || clean_name(line.substr(0, line.find(':'))) == name;
    }
    FUZZ_REQUIRE(from_a_vif_line, name);
  }
  return 0;
}
