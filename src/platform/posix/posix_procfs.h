// What the POSIX platform's files share about processes: the parent links
// of /proc, and which of our children's pids belong to a ChildProcess, so
// that a stray zombie is reaped and an owned one never is. POSIX code only.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvex::posix {

// One process as /proc/PID/stat shows it.
struct ProcLink {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  char state = '?';                // 'Z' for a zombie
  unsigned long long started = 0;  // clock ticks after boot
};

// A /proc entry's name as a pid; false for any other name.
bool pid_named(const char* name, pid_t* pid);
// The first kilobyte of a small /proc file; empty when it cannot be read.
std::string read_proc_file(const std::string& path);

std::optional<ProcLink> read_link(pid_t pid);
std::vector<ProcLink> walk_processes();
// Gone, or a zombie: it runs no more.
bool has_ended(pid_t pid);

// Guards the owned pids; held from a fork until the child is registered.
std::mutex& children_lock();
// With children_lock held.
void own_child(pid_t pid);
void disown_child(pid_t pid);
// Reaps our ended children that no ChildProcess owns: orphans that came to
// us as subreaper, and children whose ChildProcess went before they ended.
// The cheap sweep asks the kernel only; the full one also reads /proc.
void reap_strays();
void reap_strays_from_proc();

// Children started from now on get SIGKILL when we die.
void make_children_die_with_us();
bool children_die_with_us();

// Forks the watchdog (once), which kills every group it was told to watch
// when the last copy of our end of its pipe closes: when we end, however we
// end. Our end is close-on-exec and the watchdog closes all but its own,
// so no other process holds either. 0 or errno.
int start_watchdog();
// 0 until it is started.
pid_t watchdog_pid();
// A child's group from its fork until it is reaped: once reaped, its id
// may be reused and the group is not ours to kill.
void watch_group(pid_t group);
void forget_group(pid_t group);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread: only the signal
// thread takes them.
void block_interruptions();

}  // namespace orvex::posix
