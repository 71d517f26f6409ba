// Windows: FindFirstFileA, so that names come in the code page argv and
// fopen use.
#include <windows.h>

#include "folder_listing.h"

namespace orvex_view {

std::optional<std::vector<FolderEntry>> list_folder(const std::string& folder) {
  std::string pattern = folder;
  // A name ending in a colon gets no backslash: c:* lists the drive's current directory, while
  // c:\* would list its root. An empty name leaves plain *, the current directory.
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // Nothing matched the pattern, which is an empty folder and not an unreadable one.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<FolderEntry>{};
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  // FindFirstFileA has already filled in the first entry, so it is used before the next is
  // fetched.
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return entries;
}

bool is_folder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool path_exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool windows_names() { return true; }

std::string utf8_of_native(const std::string& name) {
  if (name.empty()) return name;
  const int size = static_cast<int>(name.size());
  // Converts through UTF-16, calling each function once for the size and once for the text. The
  // explicit length keeps a terminator out of the count. If a size cannot be had, the name comes
  // back unchanged.
  int wide = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
  if (wide <= 0) return name;
  std::wstring w(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), size, &w[0], wide);
  int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return name;
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, &out[0], bytes, nullptr, nullptr);
  return out;
}

}  // namespace orvex_view
