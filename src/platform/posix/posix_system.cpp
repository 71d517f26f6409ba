// Clock, sleep, environment, the host's name and version, our standard
// streams and the counters Linux does not have yet. Holds only POSIX code.
#include <poll.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/posix/posix_platform.h"

namespace orvex {

long long PosixPlatform::now_seconds() { return static_cast<long long>(std::time(nullptr)); }

long long PosixPlatform::monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PosixPlatform::sleep_ms(unsigned long ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Nobody sets the environment while we run, so getenv's value is stable.
std::optional<std::string> PosixPlatform::environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string PosixPlatform::computer_name() {
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return std::string();
  return std::string(name);
}

std::string PosixPlatform::system_temp_path() {
  std::string base = environment("TMPDIR").value_or("");
  if (base.empty() || base.front() != '/') base = "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder =
      (base == "/" ? "" : base) + "/orvex-" + std::to_string(static_cast<unsigned long>(geteuid()));
  // A folder that cannot be made is named all the same: the run's own
  // steps then fail on it, and the message says where.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return folder;
  // A shared temp folder is open to every user: a folder of that name that
  // someone else made, or may write in, or that is a link, is not ours.
  struct stat seen {};
  if (lstat(folder.c_str(), &seen) != 0 || !S_ISDIR(seen.st_mode) || seen.st_uid != geteuid() ||
      (seen.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::string();
  }
  return folder;
}

bool PosixPlatform::stderr_is_console() { return isatty(STDERR_FILENO) == 1; }

std::optional<long long> PosixPlatform::report_size() {
  struct stat seen {};
  if (fstat(STDOUT_FILENO, &seen) != 0 || !S_ISREG(seen.st_mode)) return std::nullopt;
  return static_cast<long long>(seen.st_size);
}

namespace {

// Until it is all written; a stream made non-blocking by whoever shares it
// is waited for rather than given up on.
unsigned long write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t wrote = write(fd, data, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{fd, POLLOUT, 0};
        poll(&ready, 1, -1);
        continue;
      }
      return static_cast<unsigned long>(errno);
    }
    if (wrote == 0) return EIO;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return 0;
}

unsigned long write_stream(bool to_error, const char* data, std::size_t size) {
  std::FILE* stream = to_error ? stderr : stdout;
  // What stdio still holds goes first, so that the order stays.
  std::fflush(stream);
  const unsigned long error = write_all(to_error ? STDERR_FILENO : STDOUT_FILENO, data, size);
  if (error != 0) errno = static_cast<int>(error);
  return error;
}

}  // namespace

unsigned long PosixPlatform::write_text(bool to_error, std::string_view text) {
  return write_stream(to_error, text.data(), text.size());
}

unsigned long PosixPlatform::write_raw(bool to_error, const char* data, std::size_t size) {
  return write_stream(to_error, data, size);
}

std::string PosixPlatform::error_message(unsigned long code) {
  char buffer[256];
  const char* text = strerror_r(static_cast<int>(code), buffer, sizeof(buffer));
  return text != nullptr && *text != '\0' ? std::string(text) : std::string("Unknown error");
}

unsigned long PosixPlatform::write_refusal_code(int c_error) {
  return static_cast<unsigned long>(c_error != 0 ? c_error : EIO);
}

std::unique_ptr<CounterQuery> PosixPlatform::open_counter_query(long* status) {
  *status = ENOSYS;
  return nullptr;
}

long PosixPlatform::expand_counter_path(const std::string&, char*, std::size_t*) { return ENOSYS; }

int PosixPlatform::os_major_version() {
  utsname names{};
  if (uname(&names) != 0) return -1;
  char* end = nullptr;
  const long major = std::strtol(names.release, &end, 10);
  return end == names.release ? -1 : static_cast<int>(major);
}

}  // namespace orvex
