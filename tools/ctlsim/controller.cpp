#include "controller.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ctlsim {
namespace {

std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
         !(path.size() == 3 && path[1] == ':'))
    path.pop_back();
  return path;
}

std::string executable_folder() {
  char buffer[MAX_PATH * 4];
  DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  std::string path(buffer, length);
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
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

}  // namespace

std::string controllers_root() {
  const char* root = getenv("ORVEX_CTLSIM_ROOT");
  if (root == nullptr || *root == '\0') return executable_folder() + "\\controllers";
  std::string path = root;
  // Drive Z: is the Unix root under Wine.
  if (path[0] == '/') path = "Z:" + path;
  return without_trailing_separators(path);
}

std::string Controller::file(const std::string& relative) const {
  return folder + "\\" + relative;
}

bool Controller::read(const std::string& relative, std::string* content) const {
  return read_file(file(relative), content);
}

bool Controller::tree_path(const std::string& controller_path, std::string* local) const {
  // A controller's file may be called "con" or "trail.": the long form keeps
  // Windows from reading such a name as a device or dropping its dot (and
  // takes no "/" for "\\").
  std::string result = folder + "\\fs";
  if (result.size() > 1 && result[1] == ':') {
    for (char& c : result) c = c == '/' ? '\\' : c;
    result = "\\\\?\\" + result;
  }
  size_t start = 0;
  while (start <= controller_path.size()) {
    size_t end = controller_path.find('/', start);
    if (end == std::string::npos) end = controller_path.size();
    std::string part = controller_path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find_first_of("\\:") != std::string::npos) return false;
    result += "\\" + part;
  }
  *local = result;
  return true;
}

bool find_controller(const std::string& host, Controller* out) {
  const std::string name = folder_of_host(host);
  if (!is_plain_folder_name(name)) return false;
  std::string folder = controllers_root() + "\\" + name;
  if (!is_directory(folder)) return false;
  out->host = host;
  out->folder = folder;
  return true;
}

// A file that is there but cannot be opened (the host under load, another
// process in the way) is tried again: answering as if it were missing would
// hand the client a wrong answer without a word.
bool read_file(const std::string& path, std::string* content) {
  constexpr int kAttempts = 20;
  FILE* file = fopen(path.c_str(), "rb");
  for (int attempt = 1; file == nullptr && attempt < kAttempts; ++attempt) {
    if (!is_file(path)) return false;
    Sleep(50);
    file = fopen(path.c_str(), "rb");
  }
  if (file == nullptr) {
    if (!is_file(path)) return false;
    fprintf(stderr, "ctlsim: cannot read %s\n", path.c_str());
    exit(70);
  }
  content->clear();
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) content->append(buffer, got);
  fclose(file);
  return true;
}

bool is_directory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_file(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<TreeEntry> list_folder(const std::string& path) {
  std::vector<TreeEntry> entries;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    TreeEntry entry;
    entry.name = name;
    entry.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entries.push_back(entry);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  std::sort(entries.begin(), entries.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace ctlsim
