// Licences: a service counts only on lines that name it and hold no "not";
// no count exceeds the lines read; the assumed services follow when no
// protocol is found. Input: first byte odd for -M NFS, then the "license"
// answer.
#include <algorithm>

#include "discovery/services.h"

#include "orvex/process_state.h"
#include "support/fuzz_support.h"

using namespace orvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool nfs_word_only = (data[0] & 1) != 0;
  const std::vector<std::string> lines = fuzz::lines_of(fuzz::text_of(data + 1, size - 1));
  fuzz::CleanState state;
  const LicenceCounts counts = count_licences(process_state().run_output, lines, nfs_word_only);
  auto unrefused_lines_naming = [&](const char* service) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(service) != std::string::npos && line.find("not") == std::string::npos;
    });
  };
  FUZZ_REQUIRE(counts.nfs == unrefused_lines_naming("nfs"), std::to_string(counts.nfs));
  for (std::size_t i = 0; i < kLicenceTableSize; ++i) {
    const LicenceRow& row = kLicenceTable[i];
    const int count = counts.*row.count;
    if (nfs_word_only) {
      FUZZ_REQUIRE(count == 0, row.service);
      continue;
    }
    // Rows that share a count (two names of one service) add up.
    long long named = 0;
    for (std::size_t j = 0; j < kLicenceTableSize; ++j)
      if (kLicenceTable[j].count == row.count) named += unrefused_lines_naming(kLicenceTable[j].service);
    FUZZ_REQUIRE(count >= unrefused_lines_naming(row.service) && count <= named, row.service);
  }
  for (const std::string& line : lines) {
    for (std::size_t i = 0; i < kLicenceTableSize; ++i) {
      const int found = has_licence(process_state().run_output, kLicenceTable[i].service, line);
      const bool may = line.find(kLicenceTable[i].service) != std::string::npos &&
                       line.find("not") == std::string::npos;
      FUZZ_REQUIRE(found == (may ? 1 : 0), line);
    }
  }
  LicenceCounts assumed = counts;
  if (no_protocol_found(assumed)) {
    assume_all_services(assumed);
    FUZZ_REQUIRE(!no_protocol_found(assumed), "assumed services still name no protocol");
  }
  return 0;
}
