// Masking: after mask_password no password text our command lines hold is
// left in the text, each is replaced by its shown form, and a text that
// holds none of them is left as it is.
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
  bool any_in_text = false;
  for (std::string& password : parts) {
    // The mask is made of asterisks: a password of them would read as masked.
    for (char& c : password)
      if (c == '*') c = '+';
    s.secrets.push_back(password);
    s.password_texts.push_back({password, kPasswordMask});
    if (!password.empty() && original.find(password) != std::string::npos) any_in_text = true;
  }
  const std::string text = masked(original);
  if (!any_in_text) FUZZ_REQUIRE(text == original, text);
  for (const PasswordText& password : s.password_texts)
    FUZZ_REQUIRE(password.written.empty() || text.find(password.written) == std::string::npos,
                 "password '" + password.written + "' left in '" + text + "'");
  // Masking what is masked changes nothing more.
  FUZZ_REQUIRE(masked(text) == text, text);
  return 0;
}
