// Masking: after mask_password no password given is left in the text, the
// text keeps its length, and every byte is its own or an asterisk.
// Input: passwords and the text, NUL-separated, the text last.
#include "core/masking.h"

#include "orvex/process_state.h"
#include "support/fuzz_support.h"

using namespace orvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = fuzz::nul_separated(fuzz::text_of(data, size));
  if (parts.size() < 2) return 0;
  fuzz::CleanState state;
  const std::string original = parts.back();
  parts.pop_back();
  RunSettings& s = settings_to_set();
  for (std::string& password : parts) {
    // The mask is made of asterisks: a password of them would read as masked.
    for (char& c : password)
      if (c == '*') c = '+';
    s.secrets.push_back(password);
  }
  s.mask_pattern = parts.back();
  const std::string text = masked(original);
  FUZZ_REQUIRE(text.size() == original.size(), text);
  for (std::size_t i = 0; i < text.size(); ++i)
    FUZZ_REQUIRE(text[i] == original[i] || text[i] == '*', text);
  for (const std::string& password : s.secrets)
    FUZZ_REQUIRE(password.empty() || text.find(password) == std::string::npos,
                 "password '" + password + "' left in '" + text + "'");
  return 0;
}
