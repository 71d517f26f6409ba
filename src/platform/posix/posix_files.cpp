// The private password file, writers of a file, free room and folder
// listings. Holds only POSIX code.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_procfs.h"

namespace orvex {

bool PosixPlatform::write_private_file(const std::string& path, const std::string& content) {
  // A new file, so that its mode holds and no planted file or link of that
  // name is written through.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* data = content.data();
  std::size_t left = content.size();
  bool whole = true;
  while (left > 0) {
    ssize_t wrote = write(fd, data, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      whole = false;
      break;
    }
    data += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
  whole = close(fd) == 0 && whole;
  if (!whole) unlink(path.c_str());
  return whole;
}

namespace {

// The descriptor's open flags from fdinfo; -1 when they cannot be read.
long open_flags(const std::string& fdinfo) {
  std::FILE* info = std::fopen(fdinfo.c_str(), "re");
  if (info == nullptr) return -1;
  long flags = -1;
  char line[256];
  while (std::fgets(line, sizeof(line), info) != nullptr) {
    if (std::sscanf(line, "flags: %lo", &flags) == 1) break;
  }
  std::fclose(info);
  return flags;
}

// One of the process's descriptors names the file and may write to it.
bool holds_for_writing(pid_t pid, const struct stat& file) {
  const std::string folder = "/proc/" + std::to_string(pid);
  DIR* fds = opendir((folder + "/fd").c_str());
  if (fds == nullptr) return false;
  bool writes = false;
  while (dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    struct stat seen {};
    if (stat((folder + "/fd/" + entry->d_name).c_str(), &seen) != 0) continue;
    if (seen.st_dev != file.st_dev || seen.st_ino != file.st_ino) continue;
    const long flags = open_flags(folder + "/fdinfo/" + entry->d_name);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
      writes = true;
      break;
    }
  }
  closedir(fds);
  return writes;
}

}  // namespace

bool PosixPlatform::file_has_no_writer(const std::string& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return errno == ENOENT;
  // Only our own descendants write the files we ask about.
  std::set<pid_t> ours{getpid()};
  const std::vector<posix::ProcLink> links = posix::walk_processes();
  for (bool grew = true; grew;) {
    grew = false;
    for (const posix::ProcLink& link : links) {
      if (ours.count(link.parent) != 0 && ours.insert(link.pid).second) grew = true;
    }
  }
  for (pid_t pid : ours) {
    if (holds_for_writing(pid, file)) return false;
  }
  return true;
}

std::optional<long long> PosixPlatform::free_space(const std::string& folder) {
  struct statvfs room {};
  if (statvfs(folder.c_str(), &room) != 0) return std::nullopt;
  return static_cast<long long>(room.f_bavail) * static_cast<long long>(room.f_frsize);
}

std::vector<std::string> PosixPlatform::folder_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return names;
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat seen {};
      is_folder = fstatat(dirfd(listing), entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) == 0 &&
                  S_ISDIR(seen.st_mode);
    }
    if (is_folder) names.push_back(name);
  }
  closedir(listing);
  return names;
}

}  // namespace orvex
