/*
 * Translates paths in both directions through two functions of Wine's kernel32, looked up by name
 * at run time, so that the program still links and starts where they are absent. A failed lookup
 * or conversion returns false and leaves the caller's output string unchanged. On success the
 * result is copied into that string and Wine's buffer is freed here.
 */
#include "wine_paths.h"

#include <windows.h>

#include <vector>

namespace plinkbridge {
namespace {

// Wine's own kernel32 exports; both return memory of the process heap.
using UnixNameFunction = char*(CDECL*)(const WCHAR*);
using DosNameFunction = WCHAR*(CDECL*)(const char*);

FARPROC kernel32_function(const char* name) {
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  return kernel32 == nullptr ? nullptr : GetProcAddress(kernel32, name);
}

}  // namespace

bool unix_path_of(const std::string& windows_path, std::string* unix_path) {
  auto to_unix = reinterpret_cast<UnixNameFunction>(
      reinterpret_cast<void*>(kernel32_function("wine_get_unix_file_name")));
  if (to_unix == nullptr || windows_path.empty()) return false;
  // Length -1 takes the text up to and including its NUL, so the size returned leaves room for the
  // terminator that GetFullPathNameW needs.
  int wide_size = MultiByteToWideChar(CP_ACP, 0, windows_path.c_str(), -1, nullptr, 0);
  if (wide_size <= 0) return false;
  std::vector<WCHAR> wide(static_cast<size_t>(wide_size));
  MultiByteToWideChar(CP_ACP, 0, windows_path.c_str(), -1, wide.data(), wide_size);
  // Relative to the current folder, as plink.exe would open it.
  DWORD full_size = GetFullPathNameW(wide.data(), 0, nullptr, nullptr);
  if (full_size == 0) return false;
  std::vector<WCHAR> full(full_size);
  if (GetFullPathNameW(wide.data(), full_size, full.data(), nullptr) == 0) return false;
  char* name = to_unix(full.data());
  if (name == nullptr) return false;
  *unix_path = name;
  // The string assigned above holds its own copy, so nothing refers to this buffer any more.
  HeapFree(GetProcessHeap(), 0, name);
  return true;
}

bool windows_path_of(const std::string& unix_path, std::wstring* windows_path) {
  auto to_dos = reinterpret_cast<DosNameFunction>(
      reinterpret_cast<void*>(kernel32_function("wine_get_dos_file_name")));
  if (to_dos == nullptr) return false;
  WCHAR* name = to_dos(unix_path.c_str());
  if (name == nullptr) return false;
  *windows_path = name;
  HeapFree(GetProcessHeap(), 0, name);
  return true;
}

}  // namespace plinkbridge
