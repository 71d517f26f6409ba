// The parent links of /proc and the reaping of children nobody owns.
// Holds only POSIX code.
#include "platform/posix/posix_procfs.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace orvex {

namespace posix {

namespace {

std::set<pid_t>& owned() {
  static std::set<pid_t>* const pids = new std::set<pid_t>;
  return *pids;
}

std::atomic<bool> g_die_with_us{false};

// Reaps the one pid if it is an ended child of ours that nobody owns; with
// children_lock held.
void reap_if_stray(pid_t pid) {
  if (owned().count(pid) != 0) return;
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) forget_group(pid);
}

}  // namespace

bool pid_named(const char* name, pid_t* pid) {
  char* end = nullptr;
  long value = std::strtol(name, &end, 10);
  if (end == name || *end != '\0' || value <= 0 || value > INT_MAX) return false;
  *pid = static_cast<pid_t>(value);
  return true;
}

std::string read_proc_file(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "re")) {
    char buffer[1024];
    std::size_t got = std::fread(buffer, 1, sizeof(buffer), file);
    text.assign(buffer, got);
    std::fclose(file);
  }
  return text;
}

std::optional<ProcLink> read_link(pid_t pid) {
  const std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  // The name may hold blanks and parentheses: the fields follow the last ')'.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  ProcLink link;
  link.pid = pid;
  link.state = stat[close + 2];
  const char* at = stat.c_str() + close + 3;
  char* end = nullptr;
  // Fields 4 and 5, then 22 (the start time), counted from the pid as 1.
  link.parent = static_cast<pid_t>(std::strtol(at, &end, 10));
  link.group = static_cast<pid_t>(std::strtol(end, &end, 10));
  for (int field = 6; field < 22 && end != nullptr && *end != '\0'; ++field) {
    std::strtoll(end, &end, 10);
  }
  if (end == nullptr || *end == '\0') return std::nullopt;
  link.started = std::strtoull(end, &end, 10);
  return link;
}

std::vector<ProcLink> walk_processes() {
  std::vector<ProcLink> links;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return links;
  while (dirent* entry = readdir(proc)) {
    pid_t pid = 0;
    if (!pid_named(entry->d_name, &pid)) continue;
    if (std::optional<ProcLink> link = read_link(pid)) links.push_back(*link);
  }
  closedir(proc);
  return links;
}

bool has_ended(pid_t pid) {
  std::optional<ProcLink> link = read_link(pid);
  return !link || link->state == 'Z' || link->state == 'X';
}

std::mutex& children_lock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

void own_child(pid_t pid) { owned().insert(pid); }
void disown_child(pid_t pid) { owned().erase(pid); }

void reap_strays() {
  std::lock_guard<std::mutex> hold(children_lock());
  // The kernel names one ended child at a time, the same one until it is
  // reaped: an owned one ends the sweep, the full sweep reaches past it.
  for (;;) {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return;
    if (owned().count(info.si_pid) != 0) return;
    reap_if_stray(info.si_pid);
  }
}

void reap_strays_from_proc() {
  const pid_t self = getpid();
  std::lock_guard<std::mutex> hold(children_lock());
  for (const ProcLink& link : walk_processes()) {
    if (link.parent == self && link.state == 'Z') reap_if_stray(link.pid);
  }
}

void make_children_die_with_us() { g_die_with_us.store(true); }
bool children_die_with_us() { return g_die_with_us.load(); }

}  // namespace posix

}  // namespace orvex
