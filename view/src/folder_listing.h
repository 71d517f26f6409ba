// The file system as the command line's report names need it: what a folder
// holds and what a name is. One file per platform, since Windows names (ANSI,
// as argv and fopen take them) are not those std::filesystem gives there.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvex_view {

struct FolderEntry {
  std::string name;
  bool folder = false;
};

// The entries of a folder ("." for the current one), "." and ".." left
// out; nothing when it cannot be read.
std::optional<std::vector<FolderEntry>> list_folder(const std::string& folder);
bool is_folder(const std::string& path);
bool path_exists(const std::string& path);

// How this platform's programs read a name: Windows ones expand * and ?
// themselves, take \ and / as separators and ignore case.
bool windows_names();

// A name as argv and fopen take it (the ANSI code page on Windows), in
// UTF-8 for a page and its links.
std::string utf8_of_native(const std::string& name);

}  // namespace orvex_view
