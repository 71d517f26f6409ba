// The host's processes as /proc shows them, ending a process with all it
// started, and keeping the run's processes in reach. Holds only POSIX code.
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>

#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_procfs.h"

namespace orvex {

namespace posix {

namespace {

std::set<pid_t>& owned() {
  static std::set<pid_t>* const pids = new std::set<pid_t>;
  return *pids;
}

std::atomic<bool> g_die_with_us{false};

bool numeric(const char* name, pid_t* pid) {
  char* end = nullptr;
  long value = std::strtol(name, &end, 10);
  if (end == name || *end != '\0' || value <= 0 || value > INT_MAX) return false;
  *pid = static_cast<pid_t>(value);
  return true;
}

std::string read_small_file(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "re")) {
    char buffer[1024];
    std::size_t got = std::fread(buffer, 1, sizeof(buffer), file);
    text.assign(buffer, got);
    std::fclose(file);
  }
  return text;
}

// Reaps the one pid if it is an ended child of ours that nobody owns; with
// children_lock held.
void reap_if_stray(pid_t pid) {
  if (owned().count(pid) != 0) return;
  int status = 0;
  waitpid(pid, &status, WNOHANG);
}

}  // namespace

std::optional<ProcLink> read_link(pid_t pid) {
  const std::string stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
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
    if (!numeric(entry->d_name, &pid)) continue;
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

namespace {

using posix::ProcLink;

// A member may start a child between one walk and its stop; each walk
// catches those of the one before.
constexpr int kWalks = 5;
constexpr long long kGoneWithinMs = 5000;
constexpr unsigned kGonePollUs = 10000;

long long now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The processes to end, by pid, with their start times; each is stopped as
// it is found, so that it starts nothing more and its children stay linked
// to it until all are killed together. The spared process (ourselves) is
// walked from but never signalled.
class Tree {
 public:
  explicit Tree(pid_t spared = 0) : spared_(spared) {
    if (spared != 0) {
      if (std::optional<ProcLink> link = posix::read_link(spared)) members_.emplace(spared, link->started);
    }
  }

  void add(const ProcLink& link) {
    if (link.pid == spared_) return;
    if (members_.emplace(link.pid, link.started).second) kill(link.pid, SIGSTOP);
  }
  bool has(pid_t pid) const { return members_.count(pid) != 0; }

  // Adds the descendants the walk shows: a parent id may name a process that
  // ended and whose id was reused, but a real child started after its
  // parent. True when one was added.
  bool add_descendants(const std::vector<ProcLink>& links) {
    bool added = false;
    for (bool grew = true; grew;) {
      grew = false;
      for (const ProcLink& link : links) {
        // A zombie's children have already gone to a reaper.
        if (link.pid == spared_ || link.state == 'Z' || has(link.pid)) continue;
        auto parent = members_.find(link.parent);
        if (parent == members_.end() || link.started < parent->second) continue;
        add(link);
        grew = added = true;
      }
    }
    return added;
  }

  void grow() {
    for (int walk = 0; walk < kWalks; ++walk) {
      if (!add_descendants(posix::walk_processes())) break;
    }
  }

  // The groups that members lead, other than ours.
  std::set<pid_t> led_groups() const {
    std::set<pid_t> groups;
    const pid_t own_group = getpgrp();
    for (const auto& [pid, started] : members_) {
      if (pid == spared_ || pid == own_group) continue;
      if (std::optional<ProcLink> link = posix::read_link(pid)) {
        if (link->group == pid) groups.insert(pid);
      }
    }
    return groups;
  }

  // Kills the groups and every member; then waits a few seconds for them to
  // go, reaping those that came to us.
  void end(const std::set<pid_t>& groups) {
    for (pid_t group : groups) kill(-group, SIGKILL);
    for (const auto& [pid, started] : members_) {
      if (pid != spared_) kill(pid, SIGKILL);
    }
    const long long deadline = now_ms() + kGoneWithinMs;
    for (;;) {
      posix::reap_strays_from_proc();
      bool all_gone = true;
      for (const auto& [pid, started] : members_) {
        if (pid != spared_ && !posix::has_ended(pid)) all_gone = false;
      }
      if (all_gone || now_ms() >= deadline) break;
      usleep(kGonePollUs);
    }
    // Those that became zombies since the sweep above.
    posix::reap_strays_from_proc();
  }

  std::size_t size() const { return members_.size() - (members_.count(spared_) != 0 ? 1 : 0); }

 private:
  pid_t spared_;
  std::map<pid_t, unsigned long long> members_;
};

bool valid_pid(unsigned long pid) { return pid > 0 && pid <= static_cast<unsigned long>(INT_MAX); }

}  // namespace

bool PosixPlatform::end_process_tree(unsigned long pid) {
  if (!valid_pid(pid) || static_cast<pid_t>(pid) == getpid()) return false;
  const pid_t root = static_cast<pid_t>(pid);
  std::optional<ProcLink> link = posix::read_link(root);
  if (!link) return kill(root, 0) != 0 && errno == ESRCH;
  Tree tree;
  tree.add(*link);
  // Its group, unless it is ours: a child leads a group of its own.
  std::set<pid_t> groups;
  if (link->group == root && link->group != getpgrp()) {
    kill(-root, SIGSTOP);
    groups.insert(root);
  }
  tree.grow();
  tree.end(groups);
  return posix::has_ended(root);
}

unsigned long PosixPlatform::contain_children() {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return static_cast<unsigned long>(errno);
  posix::make_children_die_with_us();
  return 0;
}

std::size_t PosixPlatform::end_own_children() {
  // Walked from ourselves, not listed once: a child started meanwhile is
  // caught by the next walk.
  Tree tree(getpid());
  tree.grow();
  const std::size_t ended = tree.size();
  tree.end(tree.led_groups());
  return ended;
}

bool PosixPlatform::process_alive(unsigned long pid) {
  if (!valid_pid(pid)) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::vector<ProcessEntry> PosixPlatform::list_processes() {
  std::vector<ProcessEntry> entries;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return entries;
  // The kernel cuts a name at this many characters.
  constexpr std::size_t kCommLength = 15;
  while (dirent* entry = readdir(proc)) {
    pid_t pid = 0;
    if (!posix::numeric(entry->d_name, &pid)) continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    std::string name = posix::read_small_file(folder + "/comm");
    if (name.empty()) continue;
    if (name.back() == '\n') name.pop_back();
    if (name.size() >= kCommLength) {
      char target[PATH_MAX];
      ssize_t length = readlink((folder + "/exe").c_str(), target, sizeof(target) - 1);
      if (length > 0) {
        std::string exe(target, static_cast<std::size_t>(length));
        const std::string deleted = " (deleted)";
        if (exe.size() > deleted.size() &&
            exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0) {
          exe.resize(exe.size() - deleted.size());
        }
        const std::size_t slash = exe.rfind('/');
        name = slash == std::string::npos ? exe : exe.substr(slash + 1);
      }
    }
    entries.push_back(ProcessEntry{static_cast<unsigned long>(pid), name});
  }
  closedir(proc);
  return entries;
}

}  // namespace orvex
