// The run's job object: every process of the run is a member, so that a
// hard kill of orvex still ends them, and Ctrl-C ends exactly them.
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_platform.h"

namespace orvex {

namespace {

constexpr UINT kEndedCode = 1;
constexpr DWORD kGoneWithinMs = 5000;
// Room for this many ids at first; the list is asked again when it grew.
constexpr DWORD kFirstRoom = 256;

// Never closed: its one handle going with the process is what ends the
// members. Null while we are in no job of our own.
std::atomic<HANDLE> g_job{nullptr};

std::vector<DWORD> job_members(HANDLE job) {
  std::vector<DWORD> ids;
  for (DWORD room = kFirstRoom; room <= 65536; room *= 4) {
    std::vector<unsigned char> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) +
                                      room * sizeof(ULONG_PTR));
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
    list->NumberOfAssignedProcesses = room;
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, list,
                                   static_cast<DWORD>(buffer.size()), nullptr) &&
        GetLastError() != ERROR_MORE_DATA) {
      return ids;
    }
    if (list->NumberOfProcessIdsInList < list->NumberOfAssignedProcesses) continue;
    for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
      ids.push_back(static_cast<DWORD>(list->ProcessIdList[i]));
    }
    return ids;
  }
  return ids;
}

}  // namespace

unsigned long Win32Platform::contain_children() {
  if (g_job.load() != nullptr) return 0;
  // Not inheritable: a child holding the handle would keep the job alive.
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job == nullptr) return GetLastError();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  // Joining ourselves, not each child: a child in the job from its first
  // instruction, and whatever it starts, with no moment to slip away.
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                               sizeof(limits)) ||
      !AssignProcessToJobObject(job, GetCurrentProcess())) {
    DWORD error = GetLastError();
    CloseHandle(job);
    return error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED;
  }
  g_job.store(job);
  return 0;
}

std::size_t Win32Platform::end_own_children() {
  HANDLE job = g_job.load();
  if (job == nullptr) return end_children_by_parent_links();
  const DWORD self = GetCurrentProcessId();
  std::vector<ScopedHandle> ended;
  // A member may start another between the listing and its end; a second
  // look catches those.
  for (int look = 0; look < 3; ++look) {
    bool found = false;
    for (DWORD pid : job_members(job)) {
      if (pid == self) continue;
      // Opened through the job's list, the id is a member's, not a stranger's.
      ScopedHandle member(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
      if (!member) continue;
      if (WaitForSingleObject(member.get(), 0) == WAIT_OBJECT_0) continue;
      TerminateProcess(member.get(), kEndedCode);
      ended.push_back(std::move(member));
      found = true;
    }
    if (!found) break;
  }
  const ULONGLONG deadline = GetTickCount64() + kGoneWithinMs;
  for (ScopedHandle& member : ended) {
    ULONGLONG now = GetTickCount64();
    WaitForSingleObject(member.get(), now < deadline ? static_cast<DWORD>(deadline - now) : 0);
  }
  return ended.size();
}

bool Win32Platform::process_alive(unsigned long pid) {
  ScopedHandle process(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  // A handle someone still holds keeps an ended process's id taken.
  return WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0;
}

std::vector<std::string> Win32Platform::folder_names(const std::string& folder) {
  std::vector<std::string> names;
  std::string pattern = folder;
  if (!pattern.empty() && pattern.back() != '\\') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || name == "." || name == "..") {
      continue;
    }
    names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

}  // namespace orvex
