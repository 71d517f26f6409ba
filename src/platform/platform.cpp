#include "platform/platform.h"

#include <filesystem>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace orvex {

namespace {
Platform* g_platform = nullptr;
}

Platform& platform() {
  if (g_platform == nullptr) {
    std::fputs("FATAL: no platform installed\n", stderr);
    std::abort();
  }
  return *g_platform;
}

void install_platform(Platform* p) { g_platform = p; }

// Without a system to ask, the folder's own protection is all there is.
bool Platform::write_private_file(const std::string& path, const std::string& content) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool whole = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  whole = std::fclose(file) == 0 && whole;
  if (!whole) std::remove(path.c_str());
  return whole;
}

// Without a system to ask, a file that opens is taken as free.
bool Platform::file_has_no_writer(const std::string& path) {
  errno = 0;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return errno == ENOENT;
  std::fclose(stream);
  return true;
}

// procfs files say their size is 0: read to the end, whatever they claim.
std::optional<std::string> Platform::read_system_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return text;
}

unsigned long Platform::write_refusal_code(int c_error) {
  return c_error == ENOSPC ? kDiskFull : kWriteFault;
}

std::optional<long long> Platform::free_space(const std::string& folder) {
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(folder, error);
  if (error) return std::nullopt;
  return static_cast<long long>(space.available);
}

void end_process(int code) {
  platform().exit_process(code);
  std::abort();
}

}  // namespace orvex
