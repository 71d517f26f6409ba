// Child processes and the command interpreter. Holds only POSIX code.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_procfs.h"

extern char** environ;

namespace orvex {

namespace {

constexpr char kShell[] = "/bin/sh";
constexpr char kNullDevice[] = "/dev/null";
// Where a kernel without pidfds makes us poll for a child's end.
constexpr unsigned long kReapPollMs = 5;
// A child whose exec failed ends with this before it was ever the line.
constexpr int kExecFailedStatus = 127;

// Through syscall, not the C library's wrappers: a build against an older
// glibc runs them too where the kernel has them, and falls back where not.
int open_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }
int close_descriptors(unsigned first, unsigned last) {
  return static_cast<int>(syscall(SYS_close_range, first, last, 0u));
}

int status_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

class PosixChild : public ChildProcess {
 public:
  PosixChild(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  ~PosixChild() override {
    {
      std::lock_guard<std::mutex> hold(posix::children_lock());
      reap_locked(false);
      // Unreaped, it is a stray from now on, reaped when it ends.
      if (!reaped_) posix::disown_child(pid_);
    }
    if (pidfd_ >= 0) close(pidfd_);
  }
  PosixChild(const PosixChild&) = delete;
  PosixChild& operator=(const PosixChild&) = delete;

  unsigned long pid() const override { return static_cast<unsigned long>(pid_); }

  Wait wait(unsigned long timeout_ms) override {
    const bool forever = timeout_ms == kWaitForever;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      if (try_reap()) return Wait::ended;
      long long left = forever ? -1 : static_cast<long long>(timeout_ms) - elapsed_ms(start);
      if (!forever && left <= 0) return Wait::timed_out;
      if (pidfd_ >= 0) {
        pollfd ready{pidfd_, POLLIN, 0};
        int slice = forever || left > INT_MAX ? -1 : static_cast<int>(left);
        if (poll(&ready, 1, slice) < 0 && errno != EINTR) return Wait::failed;
      } else {
        unsigned long step = forever || left > static_cast<long long>(kReapPollMs)
                                 ? kReapPollMs
                                 : static_cast<unsigned long>(left);
        usleep(static_cast<useconds_t>(step * 1000));
      }
    }
  }

  bool still_active() override { return !try_reap(); }

  std::optional<unsigned long> exit_code() override {
    if (!try_reap()) return std::nullopt;
    int code = status_code(status_);
    if (code < 0) return std::nullopt;
    return static_cast<unsigned long>(code);
  }

 private:
  static long long elapsed_ms(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
  }

  bool try_reap() {
    std::lock_guard<std::mutex> hold(posix::children_lock());
    return reap_locked(false);
  }

  // Our own pid alone: the status of another child is another's to read.
  bool reap_locked(bool block) {
    if (reaped_) return true;
    int status = 0;
    pid_t got;
    do {
      got = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    if (got < 0) {
      // Not ours to wait for any more: nothing to read, and it runs no more.
      status = W_EXITCODE(255, 0);
    }
    status_ = status;
    reaped_ = true;
    posix::forget_group(pid_);
    posix::disown_child(pid_);
    return true;
  }

  pid_t pid_;
  int pidfd_;
  bool reaped_ = false;  // under children_lock
  int status_ = 0;
};

// A descriptor for the child's stream: the named file appended to, the
// null device, or ours (-1) to be inherited.
int open_stream(const std::string& name) {
  if (name.empty()) return -1;
  if (name == "NUL" || name == kNullDevice) {
    return open(kNullDevice, O_WRONLY | O_CLOEXEC);
  }
  return open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// Everything the forked child needs, made before the fork: between fork and
// exec a child of a threaded process may only make async-signal-safe calls.
struct Prepared {
  const char* argv[4] = {kShell, "-c", nullptr, nullptr};
  int input = -1;
  int output = -1;  // -1: ours
  int error = -1;
  int report = -1;  // the pipe on which a failed exec sends its errno
  bool die_with_us = false;
  pid_t parent = 0;
  int max_fd = 0;
};

// Puts fd at target without close-on-exec; -1 leaves target as it is.
bool place(int fd, int target) {
  if (fd < 0) return true;
  if (fd == target) return fcntl(fd, F_SETFD, 0) == 0;
  return dup2(fd, target) == target;
}

void close_from(unsigned first, unsigned last, int max_fd) {
  if (first > last) return;
  if (close_descriptors(first, last) == 0) return;
  for (unsigned fd = first; fd <= last && fd <= static_cast<unsigned>(max_fd); ++fd) close(fd);
}

[[noreturn]] void become_child(const Prepared& p) {
  if (p.die_with_us) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // We may have died before the line above: then nobody will signal.
    if (getppid() != p.parent) _exit(kExecFailedStatus);
  }
  int failure = 0;
  if (setpgid(0, 0) != 0) failure = errno;
  struct sigaction fresh {};
  fresh.sa_handler = SIG_DFL;
  sigemptyset(&fresh.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &fresh, nullptr);
  }
  sigset_t empty;
  sigemptyset(&empty);
  sigprocmask(SIG_SETMASK, &empty, nullptr);
  if (failure == 0 && !(place(p.input, 0) && place(p.output, 1) && place(p.error, 2))) {
    failure = errno;
  }
  if (failure == 0) {
    const unsigned report = static_cast<unsigned>(p.report);
    close_from(3, report - 1, p.max_fd);
    close_from(report + 1, ~0u, p.max_fd);
    execve(kShell, const_cast<char* const*>(p.argv), environ);
    failure = errno;
  }
  ssize_t ignored = write(p.report, &failure, sizeof(failure));
  (void)ignored;
  _exit(kExecFailedStatus);
}

// One thread of ours forks every child: a parent-death signal is sent when
// the thread that forked ends, and a lane or worker that started a share
// holder ends long before the holder is done with. Never destroyed.
class Spawner {
 public:
  static Spawner& instance() {
    static Spawner* const spawner = new Spawner;
    return *spawner;
  }

  // The child's pid, or -1 with errno set.
  pid_t fork_child(const Prepared& prepared) {
    if (inline_) return fork_registered(prepared);
    std::unique_lock<std::mutex> hold(mutex_);
    Request request{&prepared};
    queue_.push_back(&request);
    wake_.notify_all();
    done_.wait(hold, [&] { return request.finished; });
    if (request.pid < 0) errno = request.error;
    return request.pid;
  }

 private:
  struct Request {
    const Prepared* prepared;
    bool finished = false;
    pid_t pid = -1;
    int error = 0;
  };

  Spawner() {
    try {
      std::thread([this] { serve(); }).detach();
    } catch (...) {
      // Without the thread we fork where we are; a child then also dies
      // when the thread that started it ends.
      inline_ = true;
    }
  }

  static pid_t fork_registered(const Prepared& prepared) {
    // Held until the child is registered: a sweep must not reap it first.
    std::lock_guard<std::mutex> children(posix::children_lock());
    const pid_t pid = fork();
    if (pid == 0) become_child(prepared);
    if (pid > 0) {
      // Both sides set the group, so that it exists before the watchdog
      // could be asked to kill it.
      setpgid(pid, pid);
      posix::own_child(pid);
      posix::watch_group(pid);
    }
    return pid;
  }

  void serve() {
    posix::block_interruptions();
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      wake_.wait(hold, [&] { return !queue_.empty(); });
      Request* request = queue_.front();
      queue_.erase(queue_.begin());
      request->pid = fork_registered(*request->prepared);
      request->error = errno;
      request->finished = true;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<Request*> queue_;
  bool inline_ = false;
};

int highest_descriptor() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > 65536) {
    return 65536;
  }
  return static_cast<int>(limit.rlim_cur);
}

ChildStart failed_start(int error) {
  ChildStart result;
  result.error = static_cast<unsigned long>(error != 0 ? error : EIO);
  errno = static_cast<int>(result.error);
  return result;
}

ChildStart start_shell(const std::string& shell_line, const ChildStreams& streams) {
  posix::reap_strays();
  Descriptor input(open(kNullDevice, O_RDONLY | O_CLOEXEC));
  if (input.fd < 0) return failed_start(errno);
  Descriptor output(open_stream(streams.output_file));
  if (!streams.output_file.empty() && output.fd < 0) return failed_start(errno);
  Descriptor error(open_stream(streams.error_file));
  if (!streams.error_file.empty() && error.fd < 0) return failed_start(errno);
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return failed_start(errno);
  Descriptor from_child(pipe_ends[0]);
  // Above the standard three, so that placing them cannot overwrite it.
  Descriptor to_child(pipe_ends[1] > 2 ? pipe_ends[1] : fcntl(pipe_ends[1], F_DUPFD_CLOEXEC, 3));
  if (pipe_ends[1] <= 2) close(pipe_ends[1]);
  if (to_child.fd < 0) return failed_start(errno);

  Prepared prepared;
  prepared.argv[2] = shell_line.c_str();
  prepared.input = input.fd;
  prepared.output = output.fd;
  prepared.error = error.fd;
  prepared.report = to_child.fd;
  prepared.die_with_us = posix::children_die_with_us();
  prepared.parent = getpid();
  prepared.max_fd = highest_descriptor();
  const pid_t pid = Spawner::instance().fork_child(prepared);
  if (pid < 0) return failed_start(errno);
  close(to_child.fd);
  to_child.fd = -1;
  // Before the exec, or its errno: the pipe closes on exec either way.
  int child_error = 0;
  ssize_t got;
  do {
    got = read(from_child.fd, &child_error, sizeof(child_error));
  } while (got < 0 && errno == EINTR);
  // Opened while it cannot be reaped yet: the pid is the child's.
  int pidfd = open_pidfd(pid);
  auto child = std::make_unique<PosixChild>(pid, pidfd);
  if (got == static_cast<ssize_t>(sizeof(child_error))) {
    child->wait(kWaitForever);
    return failed_start(child_error);
  }
  ChildStart result;
  result.child = std::move(child);
  return result;
}

}  // namespace

ChildStart PosixPlatform::start_child(const std::string& command_line,
                                      const ChildStreams& streams) {
  return start_shell("exec " + command_line, streams);
}

ChildStart PosixPlatform::start_interpreter(const std::string& line, const ChildStreams& streams) {
  return start_shell(line, streams);
}

unsigned long PosixPlatform::last_error() { return static_cast<unsigned long>(errno); }

int PosixPlatform::run_interpreter(const std::string& line) {
  ChildStart started = start_interpreter(line);
  if (!started.child) return -1;
  started.child->wait(kWaitForever);
  return static_cast<int>(started.child->exit_code().value_or(static_cast<unsigned long>(-1)));
}

unsigned long PosixPlatform::own_pid() { return static_cast<unsigned long>(getpid()); }

bool PosixPlatform::terminate_process(unsigned long pid, unsigned int) {
  if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX)) return false;
  return kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

}  // namespace orvex
