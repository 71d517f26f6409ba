// The host's processes, ending a process with all it started, and keeping
// the run's processes in reach. Holds only POSIX code.
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <map>
#include <set>
#include <string>

#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_procfs.h"

namespace orvex {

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
      std::optional<ProcLink> link = posix::read_link(spared);
      if (link) members_.emplace(spared, link->started);
    }
  }

  void add(const ProcLink& link) {
    if (link.pid == spared_ || link.pid == posix::watchdog_pid()) return;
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
        if (link.pid == spared_ || link.pid == posix::watchdog_pid() || link.state == 'Z' ||
            has(link.pid)) {
          continue;
        }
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
  return static_cast<unsigned long>(posix::start_watchdog());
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
    if (!posix::pid_named(entry->d_name, &pid)) continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    std::string name = posix::read_proc_file(folder + "/comm");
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
