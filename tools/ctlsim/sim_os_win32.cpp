#include "sim_os.h"

#include <windows.h>

#include "standard_input.h"

// The command argument is quoted; no C-runtime wildcard expansion of the
// other arguments either.
extern "C" {
int _dowildcard = 0;
}

namespace ctlsim {
namespace os {

char path_separator() { return '\\'; }

std::string root_from_setting(const std::string& setting) {
  // Drive Z: is the Unix root under Wine.
  if (!setting.empty() && setting[0] == '/') return "Z:" + setting;
  return setting;
}

std::string executable_folder() {
  char buffer[MAX_PATH * 4];
  DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  std::string path(buffer, length);
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string literal_folder(const std::string& folder) {
  // A controller's file may be called "con" or "trail.": the long form keeps
  // Windows from reading such a name as a device or dropping its dot (and
  // takes no "/" for "\\").
  if (folder.size() < 2 || folder[1] != ':') return folder;
  std::string result = folder;
  for (char& c : result) c = c == '/' ? '\\' : c;
  return "\\\\?\\" + result;
}

FILE* open_for_reading(const std::string& path) { return fopen(path.c_str(), "rb"); }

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
  return entries;
}

bool make_folder(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) || is_directory(path);
}

bool remove_file(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool replace_file(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

unsigned long process_id() { return GetCurrentProcessId(); }

std::string command_line(int, char**) { return GetCommandLineA(); }

std::string read_standard_input() { return shared::read_standard_input(); }

void sleep_ms(double milliseconds) {
  // Sleep takes at most ~49 days per call; split long waits.
  while (milliseconds > 0.0) {
    double chunk = milliseconds > 3600000.0 ? 3600000.0 : milliseconds;
    Sleep(static_cast<DWORD>(chunk));
    milliseconds -= chunk;
  }
}

long long wall_clock_ms() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  unsigned long long ticks =
      (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // FILETIME counts 100 ns from 1601.
  return static_cast<long long>(ticks / 10000ull) - 11644473600000ll;
}

std::string build_platform() { return "64-bit x86 Windows"; }

}  // namespace os
}  // namespace ctlsim
