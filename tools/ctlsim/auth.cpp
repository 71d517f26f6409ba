#include "auth.h"

#include "command.h"

namespace ctlsim {
namespace {

// A user line is "LOGIN" or "LOGIN PASSWORD"; the password is the rest of
// the line after the first blank, so it may hold blanks itself.
struct UserLine {
  std::string login;
  bool has_password = false;
  std::string password;
};

bool find_user(const Controller& controller, const std::string& login, UserLine* user) {
  std::string users;
  if (!controller.read("users", &users)) {
    if (login != "root") return false;
    user->login = login;
    return true;
  }
  for (const std::string& line : text_lines(users)) {
    if (line.empty()) continue;
    size_t blank = line.find(' ');
    if (line.substr(0, blank) != login) continue;
    user->login = login;
    if (blank != std::string::npos) {
      user->has_password = true;
      user->password = line.substr(blank + 1);
    }
    return true;
  }
  return false;
}

bool key_matches(const Controller& controller, const std::string& key_file) {
  std::string expected;
  if (!controller.read("key", &expected)) return false;
  std::string offered;
  if (read_file(key_file, &offered) && trim(offered) == trim(expected)) return true;
  return trim(key_file) == trim(expected);
}

}  // namespace

bool login_accepted(const Controller& controller, const ClientRequest& request) {
  UserLine user;
  if (request.login.empty() || !find_user(controller, request.login, &user)) return false;
  if (request.has_key) {
    if (key_matches(controller, request.key_file)) return true;
    // A controller that holds a key refuses any other key outright.
    if (is_file(controller.file("key"))) return false;
  }
  if (!user.has_password) return true;
  return request.has_password && request.password == user.password;
}

}  // namespace ctlsim
