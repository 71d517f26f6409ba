// Child processes, the command interpreter and the host's process list.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <psapi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "orvex/limits.h"
#include "platform/win32/crlf_text.h"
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

// The child's standard input: it must never read what the user types at
// our console, nor swallow what was piped into us.
HANDLE open_empty_input() {
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof(inherit);
  inherit.bInheritHandle = TRUE;
  return CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// An inheritable copy of one of our standard handles: ours need not be
// inheritable, and only inheritable handles may be handed on by list.
// None when we have no such handle.
HANDLE inheritable_copy(DWORD which) {
  HANDLE ours = GetStdHandle(which);
  if (ours == nullptr || ours == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), ours, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

// Old consoles hand out pseudo-handles (low bits 11) that no handle list
// accepts; such a child inherits as children always did.
bool listable(HANDLE handle) { return (reinterpret_cast<ULONG_PTR>(handle) & 3) != 3; }

// The list of the only handles a child inherits; empty when the system
// cannot make one, and the child then inherits every inheritable handle.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    for (HANDLE h : handles_) {
      if (!listable(h)) return;
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0) return;
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  ~HandleList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;  // the list points into this
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Starts the line with exactly these standard handles (null: none). Only
// they are handed on, where the system lets us say so: a lane's files must
// not stay open in another lane's child.
ChildStart start_with_handles(const std::string& command_line, HANDLE input, HANDLE output,
                              HANDLE error) {
  // CreateProcessA may write into the command line, so it gets a copy.
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  std::vector<HANDLE> inherited;
  for (HANDLE h : {input, output, error}) {
    if (h != nullptr && std::find(inherited.begin(), inherited.end(), h) == inherited.end()) {
      inherited.push_back(h);
    }
  }
  HandleList list(inherited);
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = list.get();
  DWORD flags = list.get() != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0;
  PROCESS_INFORMATION info{};
  ChildStart result;
  BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                nullptr, &startup.StartupInfo, &info);
  // A system that refuses the list still starts the child the plain way.
  if (!started && flags != 0 && GetLastError() == ERROR_INVALID_PARAMETER) {
    startup.StartupInfo.cb = sizeof(STARTUPINFOA);
    started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup.StartupInfo, &info);
  }
  if (!started) {
    result.error = GetLastError();
    return result;
  }
  // We never touch the child's main thread; holding its handle would only
  // keep the thread object alive.
  CloseHandle(info.hThread);
  result.child = std::make_unique<Win32Child>(info.hProcess, info.dwProcessId);
  return result;
}

}  // namespace

ChildStart Win32Platform::start_child(const std::string& command_line,
                                      const ChildStreams& streams) {
  ChildStart result;
  ScopedHandle input(open_empty_input());
  if (!input) {
    result.error = GetLastError();
    return result;
  }
  // Our copies close as soon as the child has its own.
  ScopedHandle output(streams.output_file.empty() ? inheritable_copy(STD_OUTPUT_HANDLE)
                                                  : open_for_child(streams.output_file));
  ScopedHandle error(streams.error_file.empty() ? inheritable_copy(STD_ERROR_HANDLE)
                                                : open_for_child(streams.error_file));
  if ((!streams.output_file.empty() && !output) || (!streams.error_file.empty() && !error)) {
    result.error = GetLastError();
    return result;
  }
  return start_with_handles(command_line, input.get(), output.valid() ? output.get() : nullptr,
                            error.valid() ? error.get() : nullptr);
}

unsigned long Win32Platform::last_error() { return GetLastError(); }

int Win32Platform::run_interpreter(const std::string& line) {
  ChildStart started = start_interpreter(line);
  if (!started.child) return -1;
  started.child->wait(INFINITE);
  return static_cast<int>(started.child->exit_code().value_or(static_cast<unsigned long>(-1)));
}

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

// Below this a text goes to the C library as it is.
constexpr std::size_t kTranslateAtOnce = 4096;
// The room a stream's turned texts keep between writes: the report's large
// pieces fit, a rare larger text gives its room back.
constexpr std::size_t kKeptTranslation = 1 << 20;

// A stream's room for its turned texts, one writer at a time, as the stream
// itself takes them. Never destroyed: a thread may still write while the
// process ends.
struct TurnedTexts {
  std::mutex lock;
  CrlfText lines;
};
TurnedTexts& turned_texts(bool to_error) {
  static TurnedTexts* const rooms = new TurnedTexts[2];
  return rooms[to_error ? 1 : 0];
}

unsigned long Win32Platform::write_text(bool to_error, std::string_view text) {
  if (text.empty()) return 0;
  std::FILE* stream = to_error ? stderr : stdout;
  if (text.size() < kTranslateAtOnce) return write_stream(stream, text.data(), text.size());
  // The C library's text mode turns each line end into CR LF a small piece
  // and a system write at a time: a large text is turned here, written once.
  std::fflush(stream);
  const int descriptor = _fileno(stream);
  const int mode = _setmode(descriptor, _O_BINARY);
  if (mode != _O_TEXT) {
    if (mode != -1) _setmode(descriptor, mode);
    return write_stream(stream, text.data(), text.size());
  }
  unsigned long error;
  {
    TurnedTexts& room = turned_texts(to_error);
    std::lock_guard<std::mutex> hold(room.lock);
    std::string_view turned = room.lines.turn(text);
    error = write_stream(stream, turned.data(), turned.size());
    room.lines.keep_at_most(kKeptTranslation);
  }
  _setmode(descriptor, mode);
  return error;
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
