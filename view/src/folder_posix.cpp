// POSIX: the shell has expanded patterns already; names are bytes.
#include <dirent.h>
#include <sys/stat.h>

#include "folder_listing.h"

namespace orvex_view {

std::optional<std::vector<FolderEntry>> list_folder(const std::string& folder) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<FolderEntry> entries;
  // An empty folder name keeps the prefix empty, so entries resolve against the current directory;
  // a and a/ both give a/.
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  while (const dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // is_folder uses stat, which follows symbolic links, so a link to a directory counts as a
    // folder.
    entries.push_back({name, is_folder(prefix + name)});
  }
  closedir(dir);
  return entries;
}

bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool path_exists(const std::string& path) {
  struct stat st;
  // For the same reason a link whose target is gone does not exist here.
  return stat(path.c_str(), &st) == 0;
}

bool windows_names() { return false; }

std::string utf8_of_native(const std::string& name) { return name; }

}  // namespace orvex_view
