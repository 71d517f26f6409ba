#include "exec/password_file.h"

#include <cstdio>

#include "orvex/process_state.h"
#include "platform/platform.h"

namespace orvex {

std::string password_file_in(const std::string& folder) { return folder + "plink.pw"; }

std::string password_file_path() { return password_file_in(process_state().temp_dir); }

bool write_password_file(const std::string& path, const std::string& password) {
  return platform().write_private_file(path, password);
}

void remove_password_file() {
  const std::string& path = settings().ssh_password_file;
  if (!path.empty()) std::remove(path.c_str());
}

}  // namespace orvex
