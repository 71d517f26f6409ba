// Tanvel names of "tanvel status": every name kept is safe in a command
// line, is the first word of a line that does not name tanvel0, and there
// are at most as many as the table holds, in the order of the lines.
#include "discovery/tanvels.h"

#include <algorithm>

#include "discovery/safe_names.h"
#include "orvex/limits.h"
#include "support/fuzz_support.h"
#include "support/name_rules.h"

using namespace orvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = fuzz::lines_of(fuzz::text_of(data, size));
  fuzz::CleanState state;
  const std::vector<std::string> names = tanvel_names_from_status(lines);
  const std::vector<std::string> candidates = tanvel_candidates_from_status(lines);
  FUZZ_REQUIRE(names.size() <= limits::kTanvels, std::to_string(names.size()));
  FUZZ_REQUIRE(names == tanvel_names_from_status(lines), "a second reading differs");
  std::size_t next = 0;  // names keep the candidates' order
  for (const std::string& name : names) {
    FUZZ_REQUIRE(fuzz::safe_in_command_line(name, limits::kTanvelName), name);
    FUZZ_REQUIRE(name != "tanvel0", name);
    auto found = std::find(candidates.begin() + static_cast<long>(next), candidates.end(), name);
    FUZZ_REQUIRE(found != candidates.end(), name + " is no candidate in order");
    next = static_cast<std::size_t>(found - candidates.begin()) + 1;
  }
  for (const std::string& candidate : candidates) {
    bool opens_a_line = false;
    for (const std::string& line : lines) {
      if (line.find("tanvel0") != std::string::npos) continue;
      std::vector<std::string> words = space_separated_words(line);
      opens_a_line = opens_a_line || (!words.empty() && clean_name(words[0]) == candidate);
    }
    FUZZ_REQUIRE(opens_a_line, candidate);
    FUZZ_REQUIRE(candidate.find("tanvel0") == std::string::npos, candidate);
  }
  return 0;
}
