// Listed names: a name the rule accepts is safe unquoted in a command line
// and as a Windows file name: no syntax or file-name character, no "..", no
// trailing dot (Windows would drop it), and no device name whatever its
// case or extension, the superscript digits of the ANSI code page included.
#include "background/listing_names.h"

#include <cctype>

#include "orvex/limits.h"
#include "support/fuzz_support.h"
#include "support/name_rules.h"

using namespace orvex;


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = fuzz::text_of(data, size);
  fuzz::CleanState state;
  if (!is_listing_name(name)) return 0;
  FUZZ_REQUIRE(fuzz::safe_as_file_name(name, limits::kText), name);
  FUZZ_REQUIRE(name.find("..") == std::string::npos, name);
  FUZZ_REQUIRE(name.back() != '.', name);
  FUZZ_REQUIRE(!fuzz::names_a_device(name), name);
  return 0;
}
