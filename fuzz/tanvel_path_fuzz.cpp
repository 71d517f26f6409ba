// Tanvel root paths of "tanvel status -r": names and paths pair up one to
// one, in the order of the names given, every name and path is safe in a
// command line, and each path is a word of a Path line.
// Input: the names (one a line), NUL, the answer.
#include "discovery/tanvels.h"

#include <algorithm>

#include "discovery/safe_names.h"
#include "orvex/limits.h"
#include "support/fuzz_support.h"
#include "support/name_rules.h"

using namespace orvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::text_of(data, size);
  const std::size_t cut = text.find('\0');
  if (cut == std::string::npos) return 0;
  std::vector<std::string> names;
  for (const std::string& line : fuzz::lines_of(text.substr(0, cut))) names.push_back(clean_name(line));
  const std::vector<std::string> lines = fuzz::lines_of(text.substr(cut + 1));
  fuzz::CleanState state;
  const TanvelPaths paired = pair_tanvel_paths(names, lines);
  FUZZ_REQUIRE(paired.names.size() == paired.paths.size(), std::to_string(paired.paths.size()));
  FUZZ_REQUIRE(paired.names.size() <= limits::kTanvels, std::to_string(paired.names.size()));
  std::size_t next = 0;
  for (std::size_t i = 0; i < paired.names.size(); ++i) {
    const std::string& name = paired.names[i];
    const std::string& path = paired.paths[i];
    FUZZ_REQUIRE(fuzz::safe_in_command_line(name, limits::kTanvelName), name);
    FUZZ_REQUIRE(fuzz::safe_in_command_line(path, limits::kTanvelName), path);
    auto found = std::find(names.begin() + static_cast<long>(next), names.end(), name);
    FUZZ_REQUIRE(found != names.end(), name + " was not given, or out of order");
    next = static_cast<std::size_t>(found - names.begin()) + 1;
    bool on_a_path_line = false;
    for (const std::string& line : lines) {
      if (line.find("Path: ") == std::string::npos) continue;
      for (const std::string& word : space_separated_words(line))
        on_a_path_line = on_a_path_line || clean_name(word) == path;
    }
    FUZZ_REQUIRE(on_a_path_line, path);
  }
  return 0;
}
