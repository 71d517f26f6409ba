/*
 * Implements the os functions directly on POSIX calls, keeping no state between them. Failures
 * show only in the results, as false, nullptr, "." or a list or text that is empty or holds what
 * was read so far. Whatever exists and is not a folder counts as a file here.
 */
#include "sim_os.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace ctlsim {
namespace os {
namespace {

// stat follows symbolic links, so a link counts as its target and a dangling one as missing.
bool status_of(const std::string& path, struct stat* status) {
  return stat(path.c_str(), status) == 0;
}

}  // namespace

char path_separator() { return '/'; }

std::string root_from_setting(const std::string& setting) { return setting; }

std::string executable_folder() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink cuts a long path without an error and adds no closing zero; a completely filled
  // buffer may therefore be a cut path and is refused.
  if (length <= 0 || static_cast<size_t>(length) == sizeof buffer) return ".";
  std::string path(buffer, static_cast<size_t>(length));
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // A program directly under the root has its slash at 0, where substr would give an empty path.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string literal_folder(const std::string& folder) { return folder; }

FILE* open_for_reading(const std::string& path) {
  // Windows cannot open a folder as a file; neither may we.
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat status;
  // Asking the open descriptor rather than the path ensures that the file checked is the file
  // read.
  if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(descriptor);
    return nullptr;
  }
  FILE* file = fdopen(descriptor, "rb");
  // A failed fdopen leaves the descriptor open; after a successful one, fclose on the stream
  // closes it.
  if (file == nullptr) close(descriptor);
  return file;
}

bool is_directory(const std::string& path) {
  struct stat status;
  return status_of(path, &status) && S_ISDIR(status.st_mode);
}

bool is_file(const std::string& path) {
  struct stat status;
  return status_of(path, &status) && !S_ISDIR(status.st_mode);
}

std::vector<TreeEntry> list_folder(const std::string& path) {
  std::vector<TreeEntry> entries;
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return entries;
  while (const dirent* item = readdir(folder)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat status;
    // An entry removed since the folder was read is no entry.
    if (fstatat(dirfd(folder), item->d_name, &status, 0) != 0) continue;
    TreeEntry entry;
    entry.name = name;
    entry.is_directory = S_ISDIR(status.st_mode);
    entry.size = entry.is_directory ? 0 : static_cast<unsigned long long>(status.st_size);
    entries.push_back(entry);
  }
  closedir(folder);
  return entries;
}

bool make_folder(const std::string& path) {
  // EEXIST also comes up when a plain file has the name, hence the folder check.
  return mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && is_directory(path));
}

bool remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

bool replace_file(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

std::string command_line(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    line += argv[i];
  }
  return line;
}

std::string read_standard_input() {
  std::string input;
  char buffer[4096];
  while (true) {
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    // A signal may interrupt the read before any data arrives; that is not the end of the input.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    input.append(buffer, static_cast<size_t>(got));
  }
  return input;
}

void sleep_ms(double milliseconds) {
  // Written as a negation so that NaN returns as well.
  if (!(milliseconds > 0.0)) return;
  long long nanoseconds = static_cast<long long>(milliseconds * 1e6);
  // tv_nsec must stay below one billion: 1500.5 ms become 1 second and 500500000 ns.
  timespec wanted{static_cast<time_t>(nanoseconds / 1000000000LL),
                  static_cast<long>(nanoseconds % 1000000000LL)};
  // Receives the time not yet slept, so an interrupted sleep resumes with the rest instead of
  // starting over.
  timespec left{};
  while (nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}

long long wall_clock_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Widened before multiplying, so the product is computed in 64 bits; 2 s and 345678901 ns give
  // 2345.
  return static_cast<long long>(now.tv_sec) * 1000LL + now.tv_nsec / 1000000L;
}

std::string build_platform() { return "64-bit x86 Unix"; }

}  // namespace os
}  // namespace ctlsim
