#include "platform/posix/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace orvex {

namespace {

// What an operator installs on Debian for each remote-shell client. rsh is
// an alternative that two packages provide; the netkit one takes the
// classic "host -l user -n command" order as it is.
struct ClientPackage {
  std::string_view program;
  std::string_view package;
};
constexpr ClientPackage kClientPackages[] = {
    {"rsh", "rsh-client"},
    {"plink", "putty-tools"},
};

// What Debian's /bin/sh (dash) searches when PATH is not set.
constexpr const char* kDefaultSearchPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

bool executable_file(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

bool found_on(const std::string& name, const std::string& path) {
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = path.find(':', begin);
    const std::size_t length = end == std::string::npos ? path.size() - begin : end - begin;
    const std::string_view folder =
        length == 0 ? std::string_view(".") : std::string_view(path).substr(begin, length);
    std::string candidate;
    candidate.reserve(folder.size() + 1 + name.size());
    candidate.append(folder).append(1, '/').append(name);
    if (executable_file(candidate)) return true;
    if (end == std::string::npos) return false;
    begin = end + 1;
  }
}

std::string package_of(const std::string& name) {
  const std::string base = name.substr(name.find_last_of('/') + 1);
  for (const ClientPackage& row : kClientPackages) {
    if (row.program == base) return std::string(row.package);
  }
  return "";
}

}  // namespace

std::optional<MissingProgram> missing_program_on_path(const std::string& name,
                                                      const std::optional<std::string>& path) {
  if (name.empty()) return MissingProgram{name, ""};
  const bool found = name.find('/') != std::string::npos
                         ? executable_file(name)
                         : found_on(name, path.value_or(kDefaultSearchPath));
  if (found) return std::nullopt;
  return MissingProgram{name, package_of(name)};
}

}  // namespace orvex
