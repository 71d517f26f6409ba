// Passwords never reach a message. Each is masked where we put it (the -l
// and -S pw: values, the login after -l, plink's -pw argument), always by
// the same mask, so that the mask tells nothing of the password and no
// other text is touched.
#pragma once

#include <string>
#include <vector>

namespace orvex {

constexpr const char* kPasswordMask = "********";

// A command line's display copy, in place: every password text our remote
// prefixes hold (settings().password_texts) is replaced by its shown form.
void mask_password(std::string& text);

// A masked copy.
std::string masked(const std::string& text);

// A -l value as shown: the text after the first colon, when there is any,
// becomes the mask.
std::string masked_login(const std::string& login);

// The value itself, or the mask when it is, whole, a password given: a
// password typed into another option or on its own is not shown either.
std::string masked_if_password(const std::string& value);

// The arguments after the program's name as messages show them: the value
// after -l as masked_login, after -S with pw: as "pw:" and the mask, and an
// argument that is a password given, whole, as the mask.
std::vector<std::string> shown_arguments(int argc, char** argv);

// One of them: argv[index] as shown.
std::string shown_argument(int argc, char** argv, int index);

}  // namespace orvex
