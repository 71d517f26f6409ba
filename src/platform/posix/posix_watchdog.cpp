// The watchdog: a process of ours that outlives a hard kill of us just long
// enough to kill our children's process groups. Holds only POSIX code.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/posix_procfs.h"

namespace orvex::posix {

namespace {

enum : int { kWatch = 1, kForget = 2 };

// One record per write: below PIPE_BUF, so a write is never split.
struct Record {
  int op;
  pid_t group;
};

// Room made before the fork: the watchdog may not allocate (a fork of a
// threaded process may only make async-signal-safe calls).
constexpr int kMaxGroups = 4096;
constexpr char kName[] = "orvex-watchdog";
pid_t g_groups[kMaxGroups];

std::atomic<int> g_to_watchdog{-1};
std::atomic<pid_t> g_watchdog{0};

void close_all_but(int keep) {
  const unsigned fd = static_cast<unsigned>(keep);
  if (fd > 0) syscall(SYS_close_range, 0u, fd - 1, 0u);
  if (syscall(SYS_close_range, fd + 1, ~0u, 0u) != 0) {
    for (int other = static_cast<int>(fd) + 1; other < 65536; ++other) close(other);
  }
}

// The bytes of our command line, found before the fork; 0 when our argv[0]
// is not where it starts.
std::size_t command_line_length() {
  const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof(buffer))) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  if (program_invocation_name == nullptr ||
      text.compare(0, text.find('\0'), program_invocation_name) != 0) {
    return 0;
  }
  return text.size();
}

// Written over our own argv, so that what finds orvex by its command line
// (a kill of it by name) does not find the watchdog and kill it too.
void rename_command_line(std::size_t length) {
  if (length < 2) return;
  std::memset(program_invocation_name, 0, length);
  std::memcpy(program_invocation_name, kName, std::min(length - 1, sizeof(kName) - 1));
}

[[noreturn]] void watch(int from_orvex, std::size_t command_line) {
  close_all_but(from_orvex);
  rename_command_line(command_line);
  // Out of our group: what the terminal or a kill of the group sends is
  // for orvex, and the watchdog must see orvex go first.
  setpgid(0, 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
    sigaction(sig, &ignore, nullptr);
  }
  // A held folder would keep its file system busy.
  const int ignored = chdir("/");
  (void)ignored;
  prctl(PR_SET_NAME, kName, 0, 0, 0);
  int count = 0;
  Record record{};
  std::size_t have = 0;
  for (;;) {
    const ssize_t got =
        read(from_orvex, reinterpret_cast<char*>(&record) + have, sizeof(record) - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
    if (have < sizeof(record)) continue;
    have = 0;
    if (record.group <= 0) continue;
    if (record.op == kWatch && count < kMaxGroups) {
      g_groups[count++] = record.group;
    } else if (record.op == kForget) {
      for (int i = 0; i < count; ++i) {
        if (g_groups[i] == record.group) {
          g_groups[i] = g_groups[--count];
          break;
        }
      }
    }
  }
  // End of file: orvex is gone, however it ended.
  for (int i = 0; i < count; ++i) kill(-g_groups[i], SIGKILL);
  _exit(0);
}

void send(int op, pid_t group) {
  const int fd = g_to_watchdog.load();
  if (fd < 0 || group <= 0) return;
  const Record record{op, group};
  ssize_t put;
  do {
    put = write(fd, &record, sizeof(record));
  } while (put < 0 && errno == EINTR);
  // EPIPE: the watchdog is gone and our children are no longer covered.
}

}  // namespace

int start_watchdog() {
  if (g_watchdog.load() != 0) return 0;
  const std::size_t command_line = command_line_length();
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(ends[0]);
    close(ends[1]);
    return error;
  }
  if (pid == 0) watch(ends[0], command_line);
  close(ends[0]);
  // Both sides set the group, so that it exists whichever runs first.
  setpgid(pid, pid);
  g_watchdog.store(pid);
  g_to_watchdog.store(ends[1]);
  return 0;
}

pid_t watchdog_pid() { return g_watchdog.load(); }

void watch_group(pid_t group) { send(kWatch, group); }
void forget_group(pid_t group) { send(kForget, group); }

}  // namespace orvex::posix
