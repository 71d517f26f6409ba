/*
 * Makes text fit to show by two routes. Running text is scanned for the password texts in
 * settings(), and each hit gives way to its own shown form. A single argument is judged by the
 * option before it, and failing that by comparing it whole with the secrets. Both lists are read
 * at call time, so a password not yet in them goes unmatched.
 */
#include "core/masking.h"

#include "orvex/process_state.h"

namespace orvex {

namespace {

bool is_password_given(const std::string& text) {
  for (const std::string& password : settings().secrets) {
    if (text == password) return true;
  }
  return false;
}

std::string shown_value(const std::string& option, const std::string& value) {
  if (option == "-l") return masked_login(value);
  const std::string kind = "pw:";
  // A bare "pw:" has nothing to hide and falls through to the whole-value comparison.
  if (option == "-S" && value.compare(0, kind.size(), kind) == 0 && value.size() > kind.size()) {
    return kind + kPasswordMask;
  }
  return masked_if_password(value);
}

}  // namespace

// One pass from the start, so that a shown form is never masked again:
// at each place the longest password text that begins there is replaced.
void mask_password(std::string& text) {
  const std::vector<PasswordText>& passwords = settings().password_texts;
  if (passwords.empty()) return;
  std::string shown;
  std::size_t at = 0;
  while (at < text.size()) {
    const PasswordText* found = nullptr;
    for (const PasswordText& password : passwords) {
      const std::string& written = password.written;
      // An empty text would match everywhere and move at by nothing, so the loop would never end.
      if (written.empty() || text.compare(at, written.size(), written) != 0) continue;
      // With "abc" and "abcd" both listed, "abcd" is replaced whole, leaving no "d" behind.
      if (found == nullptr || written.size() > found->written.size()) found = &password;
    }
    if (found == nullptr) {
      shown += text[at++];
      continue;
    }
    shown += found->shown;
    at += found->written.size();
  }
  text = shown;
}

std::string masked(const std::string& text) {
  std::string copy = text;
  mask_password(copy);
  return copy;
}

std::string masked_if_password(const std::string& value) {
  return is_password_given(value) ? kPasswordMask : value;
}

std::string masked_login(const std::string& login) {
  const std::size_t colon = login.find(':');
  // "bob:x:y" becomes "bob:" and the mask; "bob" and "bob:" stay as they are.
  if (colon == std::string::npos || colon + 1 == login.size()) return login;
  return login.substr(0, colon + 1) + kPasswordMask;
}

std::vector<std::string> shown_arguments(int argc, char** argv) {
  std::vector<std::string> shown;
  for (int index = 1; index < argc; ++index) shown.push_back(shown_argument(argc, argv, index));
  return shown;
}

std::string shown_argument(int argc, char** argv, int index) {
  if (index < 1 || index >= argc || argv[index] == nullptr) return "";
  // The first argument gets an empty previous one, so the program's name is not taken for an
  // option.
  const char* previous = index > 1 && argv[index - 1] != nullptr ? argv[index - 1] : "";
  return shown_value(previous, argv[index]);
}

}  // namespace orvex
