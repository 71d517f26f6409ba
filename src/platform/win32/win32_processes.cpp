// Child processes, the command interpreter and the host's process list.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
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

  std::optional<unsigned long> exit_code() override {
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code) || code == STILL_ACTIVE) return std::nullopt;
    return code;
  }

 private:
  ScopedHandle process_;
  unsigned long pid_;
};

// A file the child appends to; inheritable, and shared so that we and other
// children may write to it at the same time.
HANDLE open_for_child(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof(inherit);
  inherit.bInheritHandle = TRUE;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  return CreateFileA(path.c_str(), FILE_APPEND_DATA, share, &inherit, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ChildStart Win32Platform::start_child(const std::string& command_line,
                                      const ChildStreams& streams) {
  // CreateProcessA may write into the command line, so it gets a copy.
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  ChildStart result;
  ScopedHandle output;
  ScopedHandle error;
  if (!streams.inherited()) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // Another child started meanwhile may inherit these too; it only keeps
    // the file open a little longer.
    auto redirect = [](const std::string& path, ScopedHandle& handle, HANDLE& slot) {
      if (path.empty()) return true;
      handle.reset(open_for_child(path));
      slot = handle.get();
      return handle.valid();
    };
    if (!redirect(streams.output_file, output, startup.hStdOutput) ||
        !redirect(streams.error_file, error, startup.hStdError)) {
      result.error = GetLastError();
      return result;
    }
  }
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

namespace {

// The C library keeps WriteFile's failure in the last error; a stream that
// failed without one still failed.
unsigned long write_stream(std::FILE* stream, const char* data, std::size_t size) {
  SetLastError(ERROR_SUCCESS);
  bool written = std::fwrite(data, 1, size, stream) == size;
  if (std::fflush(stream) == 0 && written) return 0;
  DWORD error = GetLastError();
  std::clearerr(stream);
  return error != ERROR_SUCCESS ? error : kWriteFault;
}

}  // namespace

unsigned long Win32Platform::write_text(bool to_error, std::string_view text) {
  if (text.empty()) return 0;
  return write_stream(to_error ? stderr : stdout, text.data(), text.size());
}

unsigned long Win32Platform::write_raw(bool to_error, const char* data, std::size_t size) {
  std::FILE* stream = to_error ? stderr : stdout;
  std::fflush(stream);
  int descriptor = _fileno(stream);
  int mode = _setmode(descriptor, _O_BINARY);
  unsigned long error = write_stream(stream, data, size);
  if (mode != -1) _setmode(descriptor, mode);
  return error;
}

std::string Win32Platform::error_message(unsigned long code) {
  std::array<char, 512> text{};
  DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, text.data(), static_cast<DWORD>(text.size()),
                     nullptr);
  std::string message(text.data(), length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ')) {
    message.pop_back();
  }
  return message.empty() ? "Unknown error" : message;
}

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
