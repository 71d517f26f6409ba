#include "core/masking.h"

#include "orvex/process_state.h"

namespace orvex {

namespace {

void replace_every(std::string& text, const std::string& written, const std::string& shown) {
  if (written.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(written, at)) != std::string::npos) {
    text.replace(at, written.size(), shown);
    at += shown.size();
  }
}

bool is_password_given(const std::string& text) {
  for (const std::string& password : settings().secrets) {
    if (text == password) return true;
  }
  return false;
}

std::string shown_value(const std::string& option, const std::string& value) {
  if (option == "-l") return masked_login(value);
  const std::string kind = "pw:";
  if (option == "-S" && value.compare(0, kind.size(), kind) == 0 && value.size() > kind.size()) {
    return kind + kPasswordMask;
  }
  return masked_if_password(value);
}

}  // namespace

void mask_password(std::string& text) {
  for (const PasswordText& password : settings().password_texts) {
    replace_every(text, password.written, password.shown);
  }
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
  const char* previous = index > 1 && argv[index - 1] != nullptr ? argv[index - 1] : "";
  return shown_value(previous, argv[index]);
}

}  // namespace orvex
