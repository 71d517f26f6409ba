// Child processes, the command interpreter and the host's process list.
#include <windows.h>
#include <psapi.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "orvex/limits.h"
#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_platform.h"

namespace orvex {

namespace {

class Win32Child : public ChildProcess {
 public:
  Win32Child(HANDLE process, unsigned long pid) : process_(process), pid_(pid) {}

  unsigned long pid() const override { return pid_; }

  Wait wait(unsigned long timeout_ms) override {
    switch (WaitForSingleObject(process_.get(), timeout_ms)) {
      case WAIT_OBJECT_0:
        return Wait::ended;
      case WAIT_TIMEOUT:
        return Wait::timed_out;
      default:
        return Wait::failed;
    }
  }

  bool still_active() override {
    DWORD code = 0;
    return GetExitCodeProcess(process_.get(), &code) && code == STILL_ACTIVE;
  }

 private:
  ScopedHandle process_;
  unsigned long pid_;
};

}  // namespace

ChildStart Win32Platform::start_child(const std::string& command_line) {
  // CreateProcessA may write into the command line, so it gets a copy.
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  ChildStart result;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info)) {
    result.error = GetLastError();
    return result;
  }
  // We never touch the child's main thread; holding its handle would only
  // keep the thread object alive.
  CloseHandle(info.hThread);
  result.child = std::make_unique<Win32Child>(info.hProcess, info.dwProcessId);
  return result;
}

unsigned long Win32Platform::last_error() { return GetLastError(); }

int Win32Platform::run_interpreter(const std::string& line) { return std::system(line.c_str()); }

unsigned long Win32Platform::own_pid() { return GetCurrentProcessId(); }

std::vector<ProcessEntry> Win32Platform::list_processes() {
  std::vector<DWORD> ids(limits::kProcessIds);
  DWORD bytes = 0;
  std::vector<ProcessEntry> entries;
  if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) {
    return entries;
  }
  ids.resize(bytes / sizeof(DWORD));
  std::array<char, limits::kModuleBaseName + 1> name{};
  for (DWORD id : ids) {
    ScopedHandle process(
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE, FALSE, id));
    if (!process) continue;
    // The first module is the executable; should the listing fail, a null
    // module makes GetModuleBaseNameA name the executable all the same.
    HMODULE first_module = nullptr;
    DWORD needed = 0;
    if (!EnumProcessModules(process.get(), &first_module, sizeof(first_module), &needed)) {
      first_module = nullptr;
    }
    DWORD length = GetModuleBaseNameA(process.get(), first_module, name.data(),
                                      static_cast<DWORD>(name.size()));
    entries.push_back(ProcessEntry{id, std::string(name.data(), length)});
  }
  return entries;
}

bool Win32Platform::terminate_process(unsigned long pid, unsigned int exit_code) {
  ScopedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  return process && TerminateProcess(process.get(), exit_code);
}

void Win32Platform::exit_process(int code) {
  std::fflush(nullptr);
  // Not std::exit: this may run on the console handler's thread while the
  // main thread and workers still use the process-wide state. std::exit would
  // run static destructors under their feet; ExitProcess stops every other
  // thread first and tears nothing of ours down.
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace orvex
