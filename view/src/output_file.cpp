/*
 * Both functions report through the returned string, where empty means success, so callers must
 * test it.
 */
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace orvex_view {

std::string write_file(const std::string& path, const std::string& content) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "cannot create " + path + ": " + std::strerror(errno);
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  // fclose stands first so that the file is closed even after a short write; buffered data may
  // also fail only at this point.
  ok = std::fclose(f) == 0 && ok;
  return ok ? "" : "cannot write " + path + ": " + std::strerror(errno);
}

std::string make_folder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec || !std::filesystem::is_directory(path)) {
    return "cannot create folder " + path + ": " + (ec ? ec.message() : "not a folder");
  }
  return "";
}

}  // namespace orvex_view
