/*
 * Maps a host to its folder under the controllers root and reads the files there. find_controller
 * fills in a Controller, whose methods then build every path from its folder, with tree_path
 * covering the simulated file tree. System differences are left to the os functions.
 */
#include "controller.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ctlsim {
namespace {

// Stops at "/" and at a drive root such as "C:\", since "C:" alone would mean the current folder
// of that drive.
std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
         !(path.size() == 3 && path[1] == ':'))
    path.pop_back();
  return path;
}

bool is_plain_folder_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

// An IPv6 address names a controller too; its folder spells each ':' as '_'.
std::string folder_of_host(std::string host) {
  std::replace(host.begin(), host.end(), ':', '_');
  return host;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder + os::path_separator() + name;
}

}  // namespace

std::string controllers_root() {
  const char* root = getenv("ORVEX_CTLSIM_ROOT");
  // A variable that is set but empty counts as unset.
  if (root == nullptr || *root == '\0') return joined(os::executable_folder(), "controllers");
  return without_trailing_separators(os::root_from_setting(root));
}

std::string Controller::file(const std::string& relative) const {
  std::string native = relative;
  std::replace(native.begin(), native.end(), '/', os::path_separator());
  return joined(folder, native);
}

bool Controller::read(const std::string& relative, std::string* content) const {
  return read_file(file(relative), content);
}

// Empty parts and "." are dropped, so "/vol//vol1/./x" ends at vol, vol1, x below "fs", and "/"
// gives "fs" itself. *local is written only on success.
bool Controller::tree_path(const std::string& controller_path, std::string* local) const {
  // The same parts are refused on every system, so a tree means the same.
  std::string result = os::literal_folder(joined(folder, "fs"));
  size_t start = 0;
  while (start <= controller_path.size()) {
    size_t end = controller_path.find('/', start);
    if (end == std::string::npos) end = controller_path.size();
    std::string part = controller_path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // ".." is refused rather than resolved, even where the path would stay inside the tree, as in
    // "/a/../b".
    if (part == ".." || part.find_first_of("\\:") != std::string::npos) return false;
    result = joined(result, part);
  }
  *local = result;
  return true;
}

bool find_controller(const std::string& host, Controller* out) {
  // The colons must be replaced before the name check, which would otherwise refuse every IPv6
  // host: "::1" becomes "__1". The host field below keeps the original spelling.
  const std::string name = folder_of_host(host);
  if (!is_plain_folder_name(name)) return false;
  std::string folder = joined(controllers_root(), name);
  if (!is_directory(folder)) return false;
  out->host = host;
  out->folder = folder;
  return true;
}

// A file that is there but cannot be opened (the host under load, another
// process in the way) is tried again: answering as if it were missing would
// hand the client a wrong answer without a word.
bool read_file(const std::string& path, std::string* content) {
  // Twenty attempts with 50 ms between them wait just under a second in all. A missing file
  // returns false at once, without a wait.
  constexpr int kAttempts = 20;
  FILE* file = os::open_for_reading(path);
  for (int attempt = 1; file == nullptr && attempt < kAttempts; ++attempt) {
    if (!is_file(path)) return false;
    os::sleep_ms(50);
    file = os::open_for_reading(path);
  }
  if (file == nullptr) {
    // The file may have been removed since the last check, which makes it missing rather than
    // unreadable.
    if (!is_file(path)) return false;
    fprintf(stderr, "ctlsim: cannot read %s\n", path.c_str());
    exit(70);
  }
  // Cleared only once the file is open, so a false return leaves the caller's text as it was.
  content->clear();
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) content->append(buffer, got);
  fclose(file);
  return true;
}

bool is_directory(const std::string& path) { return os::is_directory(path); }

bool is_file(const std::string& path) { return os::is_file(path); }

std::vector<TreeEntry> list_folder(const std::string& path) {
  std::vector<TreeEntry> entries = os::list_folder(path);
  // Names compare by character code, so "Z" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace ctlsim
