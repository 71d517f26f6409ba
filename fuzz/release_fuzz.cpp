// Release identification: whatever the version text, the number is 0 or a
// release we know, and the label and switches of that number come from the
// tables. Input: first byte odd for a forced (-O) text, then the text.
#include "discovery/release.h"

#include "orvex/limits.h"
#include "orvex/process_state.h"
#include "support/fuzz_support.h"

using namespace orvex;

namespace {

bool is_table_label(const std::string& label) {
  if (label == "VALDOS") return true;
  for (std::size_t i = 0; i < kReleaseTableSize; ++i)
    if (label == kReleaseTable[i].label) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool forced = (data[0] & 1) != 0;
  const std::string text = fuzz::text_of(data + 1, size - 1);
  fuzz::CleanState state;
  settings_to_set().quiet = 1;
  const int number = parse_release_number(process_state().run_output, text, forced);
  FUZZ_REQUIRE(number == 0 || (number >= kLowestRelease && number <= kHighestRelease),
               std::to_string(number) + " from '" + text + "'");
  FUZZ_REQUIRE(number == parse_release_number(process_state().run_output, text, forced), text);
  const std::string label = release_label_for(number);
  FUZZ_REQUIRE(is_table_label(label), label);
  const ReleaseSwitchRow& row = release_switches_for(number);
  FUZZ_REQUIRE(&row >= kReleaseSwitchTable && &row < kReleaseSwitchTable + kReleaseSwitchTableSize,
               std::to_string(number));
  FUZZ_REQUIRE(&row == kReleaseSwitchTable || (number >= row.first && number <= row.last),
               std::to_string(number));
  // The default run is a short one: no label loses statit altogether.
  FUZZ_REQUIRE(statit_mode_for(label, settings()) != StatitMode::none, label);
  return 0;
}
