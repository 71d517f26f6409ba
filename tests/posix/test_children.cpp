#include "test_children.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_procfs.h"

namespace orvex::posixtest {

namespace {

constexpr char kChildSwitch[] = "--orvex-child";
// A sleeping child outlives any test but not the machine: an orphan of a
// failed test ends by itself.
constexpr unsigned kOrphanLifetimeSeconds = 120;

void say(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void write_pid(const char* path, pid_t pid) {
  const std::string temp = std::string(path) + ".part";
  write_file(temp, std::to_string(pid));
  std::rename(temp.c_str(), path);
}

int mode_exit(int argc, char** argv) {
  if (argc < 2) return 100;
  say(argv[1]);
  return std::atoi(argv[0]);
}

// Text on both streams, to see where each goes.
int mode_both(int argc, char** argv) {
  if (argc < 2) return 100;
  say(argv[0]);
  std::fputs(argv[1], stderr);
  return 0;
}

int mode_sleep(int, char**) {
  sleep(kOrphanLifetimeSeconds);
  return 0;
}

int mode_signal(int argc, char** argv) {
  if (argc < 1) return 100;
  kill(getpid(), std::atoi(argv[0]));
  return 101;
}

int mode_flood(int argc, char** argv) {
  if (argc < 1) return 100;
  const std::string line(1023, 'x');
  for (long left = std::atol(argv[0]); left > 0; left -= 1024) say(line + "\n");
  return 0;
}

// The descriptors this process was started with, as "0 1 2".
int mode_descriptors(int, char**) {
  std::vector<int> fds;
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return 100;
  const int own = dirfd(listing);
  while (dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) fds.push_back(fd);
  }
  closedir(listing);
  std::sort(fds.begin(), fds.end());
  std::string text;
  for (int fd : fds) text += (text.empty() ? "" : " ") + std::to_string(fd);
  say(text);
  return 0;
}

int mode_read_stdin(int, char**) {
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = read(0, buffer, sizeof(buffer))) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  say("[" + text + "]");
  return got == 0 ? 0 : 1;
}

// The signals it was started with blocked or ignored: both must be none.
int mode_signal_state(int, char**) {
  sigset_t blocked;
  sigprocmask(SIG_SETMASK, nullptr, &blocked);
  int found = 0;
  for (int sig = 1; sig < 32; ++sig) {
    struct sigaction action {};
    sigaction(sig, nullptr, &action);
    if (sigismember(&blocked, sig) == 1 || action.sa_handler == SIG_IGN) ++found;
  }
  say(std::to_string(found));
  return 0;
}

// A grandchild that leaves our group for a session of its own and sleeps;
// its pid goes into the file. With "orphan" we leave it at once.
int start_grandchild(int argc, char** argv, bool stay) {
  if (argc < 1) return 100;
  const pid_t grandchild = fork();
  if (grandchild < 0) return 101;
  if (grandchild == 0) {
    setsid();
    sleep(kOrphanLifetimeSeconds);
    _exit(0);
  }
  write_pid(argv[0], grandchild);
  if (stay) sleep(kOrphanLifetimeSeconds);
  return 0;
}
int mode_grandchild(int argc, char** argv) { return start_grandchild(argc, argv, true); }
int mode_orphan(int argc, char** argv) { return start_grandchild(argc, argv, false); }

// Holds the file open for appending until ended.
int mode_hold(int argc, char** argv) {
  if (argc < 1) return 100;
  const int fd = open(argv[0], O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return 101;
  write_pid((std::string(argv[0]) + ".pid").c_str(), getpid());
  sleep(kOrphanLifetimeSeconds);
  return 0;
}

// Contains its children, starts a sleeper from a thread that then ends, and
// writes the sleeper's pid once the sleeper has outlived that thread; then
// sleeps until the test kills it hard.
int mode_contained(int argc, char** argv) {
  if (argc < 1) return 100;
  PosixPlatform platform;
  if (platform.contain_children() != 0) return 101;
  pid_t sleeper = 0;
  std::unique_ptr<ChildProcess> child;
  std::unique_ptr<WorkerThread> thread = platform.start_thread([&] {
    ChildStart started = platform.start_child(child_command("sleep"));
    if (!started.child) return 1ul;
    sleeper = static_cast<pid_t>(started.child->pid());
    child = std::move(started.child);
    return 0ul;
  });
  if (!thread) return 102;
  std::vector<WorkerThread*> set{thread.get()};
  if (platform.wait_all(set, 10000) != WaitAllResult::ended || sleeper == 0) return 103;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (process_ended(sleeper)) return 104;
  write_pid(argv[0], sleeper);
  sleep(kOrphanLifetimeSeconds);
  return 0;
}

// Contained (with "bare", as before the watchdog: subreaper and parent-death
// signal alone), starts an interpreter line whose client is the shell's
// child, holding FILE; writes FILE.ready with the client's pid and then
// FILE.watchdog with the watchdog's (0 when bare), and sleeps until killed.
int mode_contained_line(int argc, char** argv) {
  if (argc < 1) return 100;
  const std::string file = argv[0];
  const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
  PosixPlatform platform;
  if (bare) {
    if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return 101;
    posix::make_children_die_with_us();
  } else if (platform.contain_children() != 0) {
    return 101;
  }
  ChildStart shell = platform.start_interpreter(child_command("hold '" + file + "'") + "; true",
                                                ChildStreams{"NUL", "NUL"});
  if (!shell.child) return 102;
  std::optional<pid_t> client = wait_for_pid_file(file + ".pid");
  if (!client) return 103;
  // A grandchild in the shell's group, or the case is not the one meant.
  const pid_t shell_pid = static_cast<pid_t>(shell.child->pid());
  if (parent_of(*client) != shell_pid || group_of(*client) != shell_pid) return 104;
  write_pid((file + ".watchdog").c_str(), posix::watchdog_pid());
  write_pid((file + ".ready").c_str(), *client);
  sleep(kOrphanLifetimeSeconds);
  return 0;
}

// As subreaper, ends the grandchild a child of its orphaned: 0 when it
// came to us and end_own_children ended it.
int mode_reaps_orphans(int argc, char** argv) {
  if (argc < 1) return 100;
  PosixPlatform platform;
  if (platform.contain_children() != 0) return 101;
  ChildStart started = platform.start_child(child_command(std::string("orphan ") + argv[0]));
  if (!started.child || started.child->wait(10000) != ChildProcess::Wait::ended) return 102;
  std::optional<pid_t> orphan = wait_for_pid_file(argv[0]);
  if (!orphan) return 103;
  if (parent_of(*orphan) != getpid()) return 104;
  if (platform.end_own_children() < 1) return 105;
  if (!process_ended(*orphan)) return 106;
  // Reaped, not left a zombie of ours.
  if (read_file("/proc/" + std::to_string(*orphan) + "/stat") != "") return 107;
  // The watchdog is not one of the children to end.
  if (posix::watchdog_pid() == 0 || process_ended(posix::watchdog_pid())) return 108;
  return 0;
}

// Ends its own children while a stranger lives: the orphan of a child of
// ours, gone to the reaper above us. 0 when only ours ended.
int mode_spares_strangers(int argc, char** argv) {
  if (argc < 1) return 100;
  PosixPlatform platform;
  ChildStart orphaner = platform.start_child(child_command(std::string("orphan ") + argv[0]),
                                             ChildStreams{"NUL", "NUL"});
  if (!orphaner.child || orphaner.child->wait(10000) != ChildProcess::Wait::ended) return 101;
  std::optional<pid_t> stranger = wait_for_pid_file(argv[0]);
  if (!stranger) return 102;
  if (!wait_until([&] { return parent_of(*stranger) != getpid(); }, 5000)) return 103;
  ChildStart ours = platform.start_child(child_command("sleep"));
  if (!ours.child) return 104;
  if (platform.end_own_children() != 1) return 105;
  if (ours.child->wait(10000) != ChildProcess::Wait::ended) return 106;
  if (process_ended(*stranger) || !platform.process_alive(static_cast<unsigned long>(*stranger))) {
    return 107;
  }
  return 0;
}

// Installs a handler that answers as told, then waits for a signal: with
// "end" the handler ends us as the core's Ctrl-C path does.
bool end_interrupted(ConsoleEvent) { orvex::end_process(kInterruptedStatus); }
bool refuse(ConsoleEvent) { return false; }
int mode_await_signal(int argc, char** argv) {
  if (argc < 2) return 100;
  static PosixPlatform platform;
  install_platform(&platform);
  const bool ends = std::strcmp(argv[0], "end") == 0;
  if (!platform.install_console_handler(ends ? end_interrupted : refuse)) return 101;
  write_pid(argv[1], getpid());
  sleep(kOrphanLifetimeSeconds);
  return 102;
}

// Writes into a standard output that cannot take it; prints nothing, says
// by its status whether the code came back as the system's.
int mode_write_refused(int argc, char** argv) {
  if (argc < 1) return 100;
  PosixPlatform platform;
  int expected = 0;
  if (std::strcmp(argv[0], "full") == 0) {
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0 || dup2(full, 1) != 1) return 101;
    expected = ENOSPC;
  } else {
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], 1) != 1) return 101;
    close(ends[0]);
    close(ends[1]);
    expected = EPIPE;
  }
  const unsigned long text = platform.write_text(false, "lost\n");
  const char raw[] = "raw";
  const unsigned long bytes = platform.write_raw(false, raw, sizeof(raw));
  std::fprintf(stderr, "%lu %lu\n", text, bytes);
  return text == static_cast<unsigned long>(expected) &&
                 bytes == static_cast<unsigned long>(expected)
             ? 0
             : 1;
}

// Started by a parent that ignored SIGCHLD, which exec hands on: our
// children's statuses must still be ours to read.
int mode_status_under_ignored_sigchld(int, char**) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGCHLD, &ignore, nullptr);
  PosixPlatform platform;
  ChildStart started = platform.start_child(child_command("exit 7 x"), ChildStreams{"NUL", "NUL"});
  if (!started.child || started.child->wait(10000) != ChildProcess::Wait::ended) return 101;
  return started.child->exit_code() == std::optional<unsigned long>(7) ? 0 : 1;
}

struct Mode {
  const char* name;
  int (*run)(int argc, char** argv);  // the arguments after the mode's name
};
constexpr Mode kModes[] = {
    {"exit", mode_exit},
    {"both", mode_both},
    {"sleep", mode_sleep},
    {"signal", mode_signal},
    {"flood", mode_flood},
    {"descriptors", mode_descriptors},
    {"stdin", mode_read_stdin},
    {"signal-state", mode_signal_state},
    {"grandchild", mode_grandchild},
    {"orphan", mode_orphan},
    {"hold", mode_hold},
    {"contained", mode_contained},
    {"contained-line", mode_contained_line},
    {"reaps-orphans", mode_reaps_orphans},
    {"spares-strangers", mode_spares_strangers},
    {"await-signal", mode_await_signal},
    {"write-refused", mode_write_refused},
    {"status-under-ignored-sigchld", mode_status_under_ignored_sigchld},
};

}  // namespace

std::optional<int> run_child_mode(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], kChildSwitch) != 0) return std::nullopt;
  for (const Mode& mode : kModes) {
    if (std::strcmp(argv[2], mode.name) == 0) return mode.run(argc - 3, argv + 3);
  }
  return 99;
}

std::string self_path() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

std::string child_command(const std::string& mode_and_arguments) {
  return "'" + self_path() + "' " + kChildSwitch + " " + mode_and_arguments;
}

TempFolder::TempFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "orvex-posix-test-XXXXXX").string();
  path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool wait_until(const std::function<bool()>& condition, unsigned long limit_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<pid_t> wait_for_pid_file(const std::string& path, unsigned long limit_ms) {
  std::string text;
  if (!wait_until([&] { return !(text = read_file(path)).empty(); }, limit_ms)) return std::nullopt;
  return static_cast<pid_t>(std::atol(text.c_str()));
}

namespace {
// The fields after the name of /proc/PID/stat: state, parent, group.
std::optional<std::vector<long>> stat_fields(pid_t pid, char* state) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  *state = stat[close + 2];
  std::istringstream rest(stat.substr(close + 3));
  long parent = 0, group = 0;
  rest >> parent >> group;
  return std::vector<long>{parent, group};
}
}  // namespace

bool process_ended(pid_t pid) {
  char state = '?';
  return !stat_fields(pid, &state) || state == 'Z' || state == 'X';
}

std::optional<pid_t> parent_of(pid_t pid) {
  char state = '?';
  auto fields = stat_fields(pid, &state);
  if (!fields) return std::nullopt;
  return static_cast<pid_t>((*fields)[0]);
}

std::optional<pid_t> group_of(pid_t pid) {
  char state = '?';
  auto fields = stat_fields(pid, &state);
  if (!fields) return std::nullopt;
  return static_cast<pid_t>((*fields)[1]);
}

}  // namespace orvex::posixtest
