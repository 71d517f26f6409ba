#include "test_children.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <fstream>
#include <sstream>

#include "platform/win32/win32_platform.h"
#include "standard_input.h"

namespace orvex::wintest {

namespace {

constexpr char kChildSwitch[] = "--orvex-child";
// A sleeping child outlives any test but not the machine: an orphan of a
// failed test ends by itself.
constexpr DWORD kOrphanLifetimeMs = 120000;
constexpr DWORD kEndedByThenMs = 10000;

// Writes the text to our standard output and exits with the code.
int mode_exit(int argc, char** argv) {
  if (argc < 2) return 100;
  std::fputs(argv[1], stdout);
  std::fflush(stdout);
  return std::atoi(argv[0]);
}

int mode_sleep(int, char**) {
  Sleep(kOrphanLifetimeMs);
  return 0;
}

int mode_print_env(int argc, char** argv) {
  if (argc < 1) return 100;
  char value[4096];
  DWORD length = GetEnvironmentVariableA(argv[0], value, sizeof(value));
  std::fputs(length > 0 && length < sizeof(value) ? value : "<unset>", stdout);
  std::fflush(stdout);
  return 0;
}

int mode_print_cwd(int, char**) {
  char cwd[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof(cwd), cwd);
  std::fputs(length > 0 && length < sizeof(cwd) ? cwd : "<unknown>", stdout);
  std::fflush(stdout);
  return 0;
}

// Prints what came on standard input, up to its end.
int mode_read_stdin(int, char**) {
  std::fputs(("[" + shared::read_standard_input() + "]").c_str(), stdout);
  std::fflush(stdout);
  return 0;
}

// Writes a marker through a handle value of its parent's: it lands in the
// parent's file only when the handle was handed on.
int mode_write_handle(int argc, char** argv) {
  if (argc < 1) return 100;
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::strtoull(argv[0], nullptr, 10)));
  DWORD written = 0;
  return WriteFile(handle, "leaked", 6, &written, nullptr) ? 0 : 1;
}

// Starts a sleeping grandchild and reports its pid through the file.
void start_grandchild(const char* pid_file) {
  std::string line = child_command("sleep");
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    std::exit(101);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  std::string partial = std::string(pid_file) + ".part";
  {
    std::ofstream out(partial);
    out << info.dwProcessId << "\n";
  }
  MoveFileExA(partial.c_str(), pid_file, MOVEFILE_REPLACE_EXISTING);
}

// Starts a sleeping grandchild, reports its pid through the file, sleeps.
int mode_grandchild(int argc, char** argv) {
  if (argc < 1) return 100;
  start_grandchild(argv[0]);
  Sleep(kOrphanLifetimeMs);
  return 0;
}

// The same, but ends at once: an interpreter gone, its client still there.
int mode_grandchild_exit(int argc, char** argv) {
  if (argc < 1) return 100;
  start_grandchild(argv[0]);
  return 0;
}

// Leaves text in stdout's buffer while a second thread ends the process:
// exit_process must flush it and work from a thread other than main, as it
// does from the console handler's thread.
int mode_thread_exit(int argc, char** argv) {
  if (argc < 1) return 100;
  static Win32Platform os;
  std::setvbuf(stdout, nullptr, _IOFBF, 4096);
  std::fputs(argv[0], stdout);
  std::unique_ptr<WorkerThread> thread = os.start_thread([]() -> unsigned long {
    os.exit_process(kThreadExitCode);
  });
  if (thread == nullptr) return 102;
  Sleep(kEndedByThenMs);
  return kNotEnded;
}

// Kills its own tree through the interpreter, as orvex's kill_tree does:
// taskkill is then inside the tree it ends and must not end itself first.
int mode_kill_own_tree(int, char**) {
  std::string line = "taskkill /PID " + std::to_string(GetCurrentProcessId()) + " /T /F >NUL";
  std::system(line.c_str());
  Sleep(kEndedByThenMs);
  return kNotEnded;
}

// Writes <count> lines "line N\n" as one text through the platform's text
// write, which must give CR LF line ends however long the text.
int mode_write_text(int argc, char** argv) {
  if (argc < 1) return 2;
  std::string text;
  for (int i = 0, n = std::atoi(argv[0]); i < n; ++i) text += "line " + std::to_string(i) + "\n";
  Win32Platform platform;
  return platform.write_text(false, text) == 0 ? 0 : 1;
}

// The modes, by the word that follows the child switch.
struct ChildMode {
  const char* name;                 // word on the command line
  int (*run)(int argc, char** argv);  // given the words after it
};
constexpr ChildMode kChildModes[] = {
    {"exit", mode_exit},             // <code> <text>
    {"sleep", mode_sleep},
    {"print-env", mode_print_env},   // <name>
    {"print-cwd", mode_print_cwd},
    {"grandchild", mode_grandchild}, // <pid file>
    {"grandchild-exit", mode_grandchild_exit}, // <pid file>
    {"read-stdin", mode_read_stdin},
    {"write-handle", mode_write_handle}, // <handle value>
    {"thread-exit", mode_thread_exit}, // <text>
    {"kill-own-tree", mode_kill_own_tree},
    {"write-text", mode_write_text},  // <lines>
};

}  // namespace

std::optional<int> run_child_mode(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], kChildSwitch) != 0) return std::nullopt;
  for (const ChildMode& mode : kChildModes) {
    if (std::strcmp(argv[2], mode.name) == 0) return mode.run(argc - 3, argv + 3);
  }
  return 99;
}

std::string self_path() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
  return std::string(path, length);
}

std::string self_base_name() {
  std::string path = self_path();
  return path.substr(path.find_last_of('\\') + 1);
}

std::string child_command(const std::string& mode_and_arguments) {
  return "\"" + self_path() + "\" " + kChildSwitch + " " + mode_and_arguments;
}

std::string temp_path(const std::string& name) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof(folder), folder);
  return folder + name;
}

TempFile::TempFile(const std::string& stem) {
  static int counter = 0;
  std::ostringstream name;
  name << "orvex-" << stem << "-" << GetCurrentProcessId() << "-" << ++counter << ".tmp";
  path_ = temp_path(name.str());
  DeleteFileA(path_.c_str());
}

TempFile::~TempFile() { DeleteFileA(path_.c_str()); }

std::string TempFile::contents() const {
  std::ifstream in(path_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

StdoutCapture::StdoutCapture() : file_("stdout") {
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  capture_ = CreateFileA(file_.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  original_ = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, capture_);
}

StdoutCapture::~StdoutCapture() {
  SetStdHandle(STD_OUTPUT_HANDLE, original_);
  if (capture_ != INVALID_HANDLE_VALUE) CloseHandle(capture_);
}

bool wait_until(const std::function<bool()>& condition, unsigned long limit_ms) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(20);
  }
}

}  // namespace orvex::wintest
