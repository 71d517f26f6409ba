/*
 * Runs one command through a folder shared with a Linux wrapper process. create_job makes and
 * fills the folder, start_wrapper then launches the wrapper and polls until its process id
 * arrives, and remove_job clears up, also after either of them has failed. The wrapper is followed
 * only through files and /proc, so a job carries its folder in two forms, a Windows path for this
 * process and a Unix path for the wrapper.
 */
#include "job.h"

#include <cstdio>
#include <cstdlib>

#include "wine_paths.h"

namespace plinkbridge {
namespace {

// Longest wait for the wrapper to start, in milliseconds: a loaded host
// starts bash in far less.
const DWORD kStartLimit = 60000;

bool write_whole_file(const std::wstring& path, const std::string& content) {
  // CREATE_NEW makes an existing file an error instead of overwriting it.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == content.size();
}

bool read_whole_file(const std::wstring& path, std::string* content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  content->clear();
  // Read piece by piece until nothing comes, without asking for the size: files under /proc, which
  // wrapper_running reads, report a size of 0.
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content->append(buffer, got);
  CloseHandle(file);
  return true;
}

// The counter keeps names apart within one tick of the clock, and the tick keeps them apart when a
// process id is used again.
std::string unique_name() {
  static unsigned counter = 0;
  char name[64];
  snprintf(name, sizeof name, "%lu-%llu-%u", GetCurrentProcessId(),
           static_cast<unsigned long long>(GetTickCount64()), ++counter);
  return name;
}

}  // namespace

// The line end stays in the text. On false, line may hold a part of the file, so callers use it
// only on true.
bool read_line_file(const std::wstring& path, std::string* line) {
  return read_whole_file(path, line) && !line->empty() && line->back() == '\n';
}

DWORD poll_pause_ms(unsigned idle) {
  // 1, 2 and 4 ms, then 8 ms for about a second, then 50 ms.
  if (idle < 3) return 1u << idle;
  // Rounds 3 to 129 are 127 pauses of 8 ms, 1016 ms together.
  return idle < 130 ? 8 : 50;
}

std::wstring job_file(const Job& job, const wchar_t* name) { return job.folder + L"\\" + name; }

bool create_job(const std::string& bridge_folder, const std::vector<std::string>& args, Job* job,
                std::string* error) {
  std::wstring jobs;
  if (!windows_path_of(bridge_folder + "/jobs", &jobs)) {
    *error = "cannot map " + bridge_folder + " (not under Wine?)";
    return false;
  }
  // Fails when an earlier run has left the folder there, which is fine; if it is really missing,
  // making the job folder below fails and reports it.
  CreateDirectoryW(jobs.c_str(), nullptr);
  std::string name = unique_name();
  job->unix_folder = bridge_folder + "/jobs/" + name;
  // Widening byte by byte is enough here, as the name holds only digits and dashes.
  job->folder = jobs + L"\\" + std::wstring(name.begin(), name.end());
  if (!CreateDirectoryW(job->folder.c_str(), nullptr)) {
    *error = "cannot make the job folder " + job->unix_folder;
    return false;
  }
  std::string packed;
  // The NUL ends each argument instead of separating them, so empty ones survive: "-P" and "" pack
  // into 4 bytes.
  for (const std::string& arg : args) packed += arg + '\0';
  if (!write_whole_file(job_file(*job, L"args"), packed)) {
    *error = "cannot write " + job->unix_folder + "/args";
    return false;
  }
  // Made before start_wrapper is called, so the file is there when the wrapper first looks. The
  // handle must stay open for the whole run, since closing it deletes the file.
  job->alive = CreateFileW(job_file(*job, L"alive").c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (job->alive == INVALID_HANDLE_VALUE) {
    *error = "cannot make " + job->unix_folder + "/alive";
    return false;
  }
  return true;
}

bool start_wrapper(const std::string& bridge_folder, Job* job, std::string* error) {
  // Wine hands a Linux program its command line split at blanks: the
  // bridge folder holds none (checked by the caller), and the arguments
  // travel in the args file.
  std::string line = "/bin/bash " + bridge_folder + "/plink-wrapper.sh " + job->unix_folder;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    *error = "cannot start " + line + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // Wine returns no usable handle for a Linux program.
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  const std::wstring started = job_file(*job, L"started");
  std::string pid;
  const ULONGLONG deadline = GetTickCount64() + kStartLimit;
  for (unsigned idle = 0; GetTickCount64() < deadline; ++idle) {
    if (read_line_file(started, &pid)) {
      job->wrapper_pid = strtoul(pid.c_str(), nullptr, 10);
      return true;
    }
    Sleep(poll_pause_ms(idle));
  }
  *error = "the wrapper did not start: " + line;
  return false;
}

bool wrapper_running(const Job& job) {
  std::wstring stat_path;
  std::string stat;
  // The /proc entry goes once the process has ended and been reaped, so a file that cannot be read
  // counts as ended.
  if (!windows_path_of("/proc/" + std::to_string(job.wrapper_pid) + "/stat", &stat_path) ||
      !read_whole_file(stat_path, &stat)) {
    return false;
  }
  // "pid (name) state ...": the name may hold blanks and parentheses.
  size_t close = stat.rfind(')');
  // The state letter stands two places after the last parenthesis: in "71 (a) b) S 1" that is at
  // index 8 and the letter S at 10.
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  char state = stat[close + 2];
  return state != 'Z' && state != 'X';
}

void remove_job(Job* job) {
  if (job->folder.empty()) return;
  // Closing deletes the alive file, which has to happen before RemoveDirectoryW, as that removes
  // only an empty folder. For the same reason a new kind of job file must join the list below.
  // Resetting the handle keeps a second call from closing it again.
  if (job->alive != INVALID_HANDLE_VALUE) CloseHandle(job->alive);
  job->alive = INVALID_HANDLE_VALUE;
  for (const wchar_t* name : {L"args", L"started", L"out", L"err", L"status"})
    DeleteFileW(job_file(*job, name).c_str());
  RemoveDirectoryW(job->folder.c_str());
}

}  // namespace plinkbridge
