/*
 * Buffers text into files that stay under temporary names until a commit renames them all. A write
 * streams through a Sink whose failure is remembered to the end, and the paths begun are kept in
 * one list. Commit empties that list as names become final, and abandon, which the destructor also
 * calls, deletes what remains on it.
 */
#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace orvex_view {

bool Sink::flush() {
  if (!file_ || buffer_.empty()) return ok_;
  // The old ok_ comes last in the test so that the write is still tried, yet a later success
  // cannot hide an earlier failure. The buffer is emptied either way: failed text is not retried.
  ok_ = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size() && ok_;
  buffer_.clear();
  return ok_;
}

std::string OutputSet::write(const std::string& path, const std::function<void(Sink&)>& fill) {
  const std::string part = temporary_name(path);
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return "cannot create " + part + ": " + std::strerror(errno);
  // Listed before filling starts, so a failed or throwing fill still leaves abandon a temporary
  // file to remove.
  staged_.push_back(path);
  bool ok = false;
  try {
    Sink sink(f);
    fill(sink);
    ok = sink.flush();
  } catch (...) {
    std::fclose(f);
    throw;
  }
  int saved = errno;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) saved = errno;
  return ok ? "" : "cannot write " + part + ": " + std::strerror(saved);
}

std::string OutputSet::commit() {
  std::error_code ec;
  for (std::size_t i = 0; i < staged_.size(); ++i) {
    const std::string& path = staged_[i];
    std::filesystem::rename(temporary_name(path), path, ec);
    if (ec && std::filesystem::exists(path)) {
      // Where a rename does not replace a file, the earlier one goes first.
      std::error_code removed;
      std::filesystem::remove(path, removed);
      ec.clear();
      std::filesystem::rename(temporary_name(path), path, ec);
    }
    if (ec) {
      std::string e = "cannot rename " + temporary_name(path) + " to " + path + ": " + ec.message();
      // With three files and a failure at i = 1, the first is already final and leaves the list;
      // the other two stay for abandon.
      staged_.erase(staged_.begin(), staged_.begin() + static_cast<long>(i));
      return e;
    }
  }
  staged_.clear();
  return "";
}

void OutputSet::abandon() {
  std::error_code ignored;
  for (const std::string& path : staged_) std::filesystem::remove(temporary_name(path), ignored);
  staged_.clear();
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
