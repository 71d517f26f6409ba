// Safe volumes of "registry walk options.vols": every name kept is safe in
// a command line, is the third dot-separated piece of a "fennmarked=off"
// line, and there are at most as many as the table holds.
#include "discovery/services.h"

#include "discovery/safe_names.h"
#include "orvex/limits.h"
#include "support/fuzz_support.h"
#include "support/name_rules.h"

using namespace orvex;

namespace {

std::string third_piece(const std::string& line) {
  std::size_t first = line.find('.');
  if (first == std::string::npos) return {};
  std::size_t second = line.find('.', first + 1);
  if (second == std::string::npos) return {};
  std::size_t third = line.find('.', second + 1);
  return line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = fuzz::lines_of(fuzz::text_of(data, size));
  fuzz::CleanState state;
  const std::vector<std::string> volumes = safe_volumes_from_registry(lines);
  FUZZ_REQUIRE(volumes.size() <= limits::kSafeVolumes, std::to_string(volumes.size()));
  for (const std::string& name : volumes) {
    FUZZ_REQUIRE(fuzz::safe_in_command_line(name, limits::kVolumeName), name);
    bool from_an_off_line = false;
    for (const std::string& line : lines)
      from_an_off_line = from_an_off_line || (line.find("fennmarked=off") != std::string::npos &&
                                              clean_name(third_piece(line)) == name);
    FUZZ_REQUIRE(from_an_off_line, name);
  }
  return 0;
}
