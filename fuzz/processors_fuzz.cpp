// Processors: any sysconfig answer gives 1 or 2, and 1 exactly when some
// whole line (LF or CR LF ended) holds "Processors" and ends in the digit 1.
#include "discovery/services.h"

#include "support/fuzz_support.h"

using namespace orvex;

namespace {

bool says_one(const std::string& line) {
  if (line.empty() || line.back() != '\n') return false;
  std::string text = line.substr(0, line.size() - 1);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text.find("Processors") != std::string::npos && !text.empty() && text.back() == '1';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = fuzz::lines_of(fuzz::text_of(data, size));
  fuzz::CleanState state;
  const int processors = processors_from_sysconfig(lines);
  FUZZ_REQUIRE(processors == 1 || processors == 2, std::to_string(processors));
  bool any_one = false;
  for (const std::string& line : lines) any_one = any_one || says_one(line);
  FUZZ_REQUIRE((processors == 1) == any_one, std::to_string(processors));
  return 0;
}
