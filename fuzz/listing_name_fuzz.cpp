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

namespace {

bool names_a_device(const std::string& name) {
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (stem == device) return true;
  if (stem.size() != 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)) return false;
  const unsigned char digit = static_cast<unsigned char>(stem[3]);
  // Windows-1252 superscript one, two and three count as digits here.
  return (digit >= '0' && digit <= '9') || digit == 0xb9 || digit == 0xb2 || digit == 0xb3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = fuzz::text_of(data, size);
  fuzz::CleanState state;
  if (!is_listing_name(name)) return 0;
  FUZZ_REQUIRE(fuzz::safe_as_file_name(name, limits::kText), name);
  FUZZ_REQUIRE(name.find("..") == std::string::npos, name);
  FUZZ_REQUIRE(name.back() != '.', name);
  FUZZ_REQUIRE(!names_a_device(name), name);
  return 0;
}
