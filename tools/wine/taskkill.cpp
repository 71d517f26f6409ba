// A stand-in for the system's taskkill for test prefixes whose taskkill
// cannot end a process tree. Knows what orvex asks of it:
//   taskkill /PID n [/PID m ...] [/T] /F     (switches in any case and order)
// Ends each process and, with /T, every descendant, children first.
// Exit status: 0 all ended, 128 a process not found, 1 anything else.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitNotFound = 128;

struct Options {
  std::vector<DWORD> pids;
  bool tree = false;
  bool force = false;
};

struct ProcessLink {
  DWORD pid;
  DWORD parent;
};

// The name may follow a slash or a dash. For an empty argument arg[0] is the NUL, and the
// comparison stops before arg + 1 is read.
bool is_switch(const char* arg, const char* name) {
  return (arg[0] == '/' || arg[0] == '-') && _stricmp(arg + 1, name) == 0;
}

bool parse_pid(const char* text, DWORD* pid) {
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  // The number must fill the whole text: "12x" leaves end at the x, and an empty text leaves it at
  // the start, so both are refused.
  if (end == text || *end != '\0') return false;
  *pid = static_cast<DWORD>(value);
  return true;
}

// Reads the whole command line before main ends anything, so one bad argument means that no
// process is touched.
bool parse_options(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A /PID at the very end has no value to take, so it drops through to the last branch and is
    // reported as invalid.
    if (is_switch(arg, "pid") && i + 1 < argc) {
      DWORD pid = 0;
      if (!parse_pid(argv[++i], &pid)) {
        std::fprintf(stderr, "ERROR: Invalid argument/option - '%s'.\n", argv[i]);
        return false;
      }
      options->pids.push_back(pid);
    } else if (is_switch(arg, "t")) {
      options->tree = true;
    } else if (is_switch(arg, "f")) {
      options->force = true;
    } else {
      std::fprintf(stderr, "ERROR: Invalid argument/option - '%s'.\n", arg);
      return false;
    }
  }
  if (options->pids.empty()) {
    std::fputs("ERROR: Invalid syntax. /PID is required.\n", stderr);
    return false;
  }
  return true;
}

// Lists the processes once for the whole run. If the snapshot fails the list is empty, and main
// then reports every requested id as not found.
std::vector<ProcessLink> snapshot_processes() {
  std::vector<ProcessLink> links;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return links;
  PROCESSENTRY32 entry{};
  // Process32First fails unless the structure states its own size.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    links.push_back(ProcessLink{entry.th32ProcessID, entry.th32ParentProcessID});
  }
  CloseHandle(snapshot);
  return links;
}

// Creation time, or 0 when it cannot be read.
ULONGLONG creation_time(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return 0;
  FILETIME created{}, exited{}, kernel{}, user{};
  ULONGLONG result = 0;
  if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    // Joins the two 32-bit halves into one number, so that creation times compare as plain
    // integers.
    result = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  }
  CloseHandle(process);
  return result;
}

// A parent id may name a process that ended and whose id was reused; a real
// child was created after its parent.
bool is_child_of(const ProcessLink& link, DWORD parent, ULONGLONG parent_created) {
  if (link.parent != parent || link.pid == parent) return false;
  ULONGLONG created = creation_time(link.pid);
  // A time that cannot be read leaves the decision to the parent id alone. With a parent created
  // at 500, a process created at 300 is rejected, and one created at 500 or 700 is accepted.
  return created == 0 || parent_created == 0 || created >= parent_created;
}

std::string system_reason(DWORD code) {
  char text[512] = "";
  // System messages may hold placeholders such as %1; no arguments are passed for them, so they
  // must be left unexpanded.
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, text, sizeof(text), nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) text[--length] = '\0';
  return length > 0 ? std::string(text) : "error " + std::to_string(code);
}

bool terminate_one(const ProcessLink& link, bool in_tree) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, link.pid);
  bool ended = process != nullptr && TerminateProcess(process, 1);
  // Read before CloseHandle, which could replace the error code. It covers a failed OpenProcess as
  // well as a failed TerminateProcess.
  DWORD error = ended ? 0 : GetLastError();
  if (process != nullptr) CloseHandle(process);
  if (ended && in_tree) {
    std::printf("SUCCESS: The process with PID %lu (child process of PID %lu) has been terminated.\n",
                static_cast<unsigned long>(link.pid), static_cast<unsigned long>(link.parent));
  } else if (ended) {
    std::printf("SUCCESS: The process with PID %lu has been terminated.\n",
                static_cast<unsigned long>(link.pid));
  } else {
    std::fprintf(stderr, "ERROR: The process with PID %lu could not be terminated.\nReason: %s\n",
                 static_cast<unsigned long>(link.pid), system_reason(error).c_str());
  }
  return ended;
}

// Children before their parent; never ourselves, who may be in the tree.
bool terminate_tree(const std::vector<ProcessLink>& links, const ProcessLink& root,
                    std::set<DWORD>* visited) {
  // An id seen before counts as done. This stops loops in the parent ids, and with /T /PID 10 /PID
  // 12, where 12 is a child of 10, the second request does nothing and adds no error.
  if (!visited->insert(root.pid).second) return true;
  bool all = true;
  // Taken before the loop, while the root has not yet been ended by this function.
  ULONGLONG root_created = creation_time(root.pid);
  for (const ProcessLink& link : links) {
    // The call stands to the left of &&, so that the remaining children are still ended after one
    // has failed.
    if (is_child_of(link, root.pid, root_created)) all = terminate_tree(links, link, visited) && all;
  }
  if (root.pid == GetCurrentProcessId()) return all;
  return terminate_one(root, true) && all;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, &options)) return kExitFailed;
  const std::vector<ProcessLink> links = snapshot_processes();
  int status = kExitOk;
  std::set<DWORD> visited;
  for (DWORD pid : options.pids) {
    const ProcessLink* root = nullptr;
    for (const ProcessLink& link : links) {
      if (link.pid == pid) root = &link;
    }
    // A missing process sets 128 whatever came before, while the failures below set 1 only when
    // the status is still 0. So 128 wins in either order, and the remaining ids are still handled.
    if (root == nullptr) {
      std::fprintf(stderr, "ERROR: The process \"%lu\" not found.\n", static_cast<unsigned long>(pid));
      status = kExitNotFound;
      continue;
    }
    if (!options.force) {
      std::fprintf(stderr,
                   "ERROR: The process with PID %lu could not be terminated.\n"
                   "Reason: This process can only be terminated forcefully (with /F option).\n",
                   static_cast<unsigned long>(pid));
      if (status == kExitOk) status = kExitFailed;
      continue;
    }
    bool ended = options.tree ? terminate_tree(links, *root, &visited) : terminate_one(*root, false);
    if (!ended && status == kExitOk) status = kExitFailed;
  }
  std::fflush(stdout);
  return status;
}
