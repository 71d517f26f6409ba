// Clock, sleep, environment, the computer's name and the system's version.
#include <windows.h>

#include <ctime>

#include "platform/win32/win32_platform.h"

namespace orvex {

long long Win32Platform::now_seconds() { return static_cast<long long>(std::time(nullptr)); }

long long Win32Platform::monotonic_ms() { return static_cast<long long>(GetTickCount64()); }

void Win32Platform::sleep_ms(unsigned long ms) { Sleep(ms); }

std::optional<std::string> Win32Platform::environment(const std::string& name) {
  std::string value;
  DWORD size = 0;
  // The value may change between asking for its size and reading it: retry
  // until it fits.
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : &value[0], size);
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set, but empty
    }
    if (length < size) {
      value.resize(length);
      return value;
    }
    size = length;  // includes the terminating zero
    value.assign(size, '\0');
  }
}

std::string Win32Platform::computer_name() {
  std::string name(MAX_COMPUTERNAME_LENGTH + 1, '\0');
  DWORD size = static_cast<DWORD>(name.size());
  if (!GetComputerNameA(&name[0], &size)) {
    if (GetLastError() != ERROR_BUFFER_OVERFLOW) return std::string();
    name.assign(size, '\0');  // size now counts the terminating zero
    if (!GetComputerNameA(&name[0], &size)) return std::string();
  }
  name.resize(size);
  return name;
}

std::string Win32Platform::system_temp_path() {
  DWORD needed = GetTempPathA(0, nullptr);
  if (needed == 0) return std::string();
  std::string path(needed, '\0');
  DWORD length = GetTempPathA(needed, &path[0]);
  if (length == 0 || length >= needed) return std::string();
  path.resize(length);
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

bool Win32Platform::stderr_is_console() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::optional<long long> Win32Platform::report_size() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_DISK) {
    return std::nullopt;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(out, &size)) return std::nullopt;
  return static_cast<long long>(size.QuadPart);
}

int Win32Platform::os_major_version() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // Without a manifest newer systems report 6.2 here; the monitors only ask
  // whether it is 5 or more, which holds either way.
  if (!GetVersionExA(&info)) return -1;
#pragma GCC diagnostic pop
  return static_cast<int>(info.dwMajorVersion);
}

}  // namespace orvex
