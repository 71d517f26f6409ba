// Ending a process with everything it started: a Toolhelp walk of the
// parent links, the root first so that it can start no further child.
#include <windows.h>
#include <tlhelp32.h>

#include <map>
#include <vector>

#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_platform.h"

namespace orvex {

namespace {

constexpr UINT kEndedCode = 1;
// A member may start a child between one walk and its own end; each walk
// catches those of the one before. A tree that still grows after this many
// walks is not one we can end.
constexpr int kWalks = 5;
constexpr DWORD kGoneWithinMs = 5000;

struct Link {
  DWORD pid;
  DWORD parent;
};

std::vector<Link> walk_processes() {
  std::vector<Link> links;
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return links;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot.get(), &entry); more;
       more = Process32Next(snapshot.get(), &entry)) {
    links.push_back(Link{entry.th32ProcessID, entry.th32ParentProcessID});
  }
  return links;
}

ULONGLONG creation_time(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// One process of the tree, held open so that its id cannot go to a
// stranger while we walk, and so that we can wait for it to go.
struct Member {
  ScopedHandle process;
  ULONGLONG created = 0;
};

HANDLE open_member(DWORD pid) {
  return OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                     pid);
}

// Adds the descendants of the members that this walk shows; a parent id
// may name a process that ended and whose id was reused, but a real child
// was created after its parent. True when one was added.
bool add_descendants(const std::vector<Link>& links, std::map<DWORD, Member>* members) {
  const DWORD self = GetCurrentProcessId();
  bool added = false;
  for (bool grew = true; grew;) {
    grew = false;
    for (const Link& link : links) {
      if (link.pid == self || link.pid == 0 || members->count(link.pid) != 0) continue;
      auto parent = members->find(link.parent);
      if (parent == members->end()) continue;
      Member member;
      member.process.reset(open_member(link.pid));
      if (!member.process) continue;
      member.created = creation_time(member.process.get());
      if (member.created != 0 && parent->second.created != 0 &&
          member.created < parent->second.created) {
        continue;
      }
      TerminateProcess(member.process.get(), kEndedCode);
      members->emplace(link.pid, std::move(member));
      grew = added = true;
    }
  }
  return added;
}

bool end_tree(unsigned long pid) {
  std::map<DWORD, Member> members;
  Member root;
  root.process.reset(open_member(static_cast<DWORD>(pid)));
  if (!root.process) return GetLastError() == ERROR_INVALID_PARAMETER;
  root.created = creation_time(root.process.get());
  TerminateProcess(root.process.get(), kEndedCode);
  HANDLE root_handle = root.process.get();
  members.emplace(static_cast<DWORD>(pid), std::move(root));
  for (int walk = 0; walk < kWalks; ++walk) {
    if (!add_descendants(walk_processes(), &members)) break;
  }
  const ULONGLONG deadline = GetTickCount64() + kGoneWithinMs;
  for (auto& [id, member] : members) {
    ULONGLONG now = GetTickCount64();
    DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    WaitForSingleObject(member.process.get(), left);
  }
  return WaitForSingleObject(root_handle, 0) == WAIT_OBJECT_0;
}

}  // namespace

bool Win32Platform::end_process_tree(unsigned long pid) { return end_tree(pid); }

std::size_t end_children_by_parent_links() {
  const DWORD self = GetCurrentProcessId();
  const ULONGLONG our_start = creation_time(GetCurrentProcess());
  std::size_t ended = 0;
  for (const Link& link : walk_processes()) {
    if (link.parent != self || link.pid == self) continue;
    // Its parent may be an earlier holder of our id; a child of ours came after us.
    ScopedHandle child(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, link.pid));
    if (!child || (our_start != 0 && creation_time(child.get()) < our_start)) continue;
    end_tree(link.pid);
    ++ended;
  }
  return ended;
}

}  // namespace orvex
