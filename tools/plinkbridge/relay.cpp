#include "relay.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace plinkbridge {
namespace {

// A growing file read from where the last read stopped, written on to one
// of this process's standard handles. Writing through the handle keeps
// every redirection given to plink.exe ("> NUL", ">> file", "2> NUL").
class Stream {
 public:
  Stream(std::wstring path, DWORD standard_handle)
      : path_(std::move(path)), target_(GetStdHandle(standard_handle)) {}
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }

  // Copies what has arrived; true when anything did.
  bool pump() {
    if (file_ == INVALID_HANDLE_VALUE) {
      file_ = CreateFileW(path_.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file_ == INVALID_HANDLE_VALUE) return false;
    }
    bool any = false;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      any = true;
      write_all(buffer, got);
    }
    return any;
  }

 private:
  void write_all(const char* data, DWORD size) {
    if (target_ == nullptr || target_ == INVALID_HANDLE_VALUE) return;
    while (size > 0) {
      DWORD written = 0;
      if (!WriteFile(target_, data, size, &written, nullptr) || written == 0) return;
      data += written;
      size -= written;
    }
  }

  std::wstring path_;
  HANDLE target_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

bool read_status(const std::wstring& path, int* status) {
  std::string text;
  if (!read_line_file(path, &text)) return false;
  *status = atoi(text.c_str());
  return true;
}

// How often to ask whether a wrapper without a status still runs.
const ULONGLONG kWrapperCheckMs = 500;

}  // namespace

int relay_until_done(const Job& job) {
  Stream out(job_file(job, L"out"), STD_OUTPUT_HANDLE);
  Stream err(job_file(job, L"err"), STD_ERROR_HANDLE);
  const std::wstring status_file = job_file(job, L"status");
  ULONGLONG next_check = GetTickCount64() + kWrapperCheckMs;
  for (unsigned idle = 0;;) {
    bool moved = out.pump();
    moved = err.pump() || moved;
    // The wrapper writes the status after plink has ended, so what follows
    // is the rest of both streams. A wrapper that died without one
    // (killed, disk full) must not leave the bridge waiting.
    int status = 1;
    bool ended = read_status(status_file, &status);
    bool wrapper_gone = false;
    if (!ended && GetTickCount64() >= next_check) {
      next_check = GetTickCount64() + kWrapperCheckMs;
      wrapper_gone = !wrapper_running(job);
      // It may have written its status just before it ended.
      ended = wrapper_gone && read_status(status_file, &status);
    }
    if (ended || wrapper_gone) {
      while (out.pump() || err.pump()) {
      }
      if (ended) return status;
      fprintf(stderr, "plink bridge: the wrapper ended without plink's exit status\n");
      return 1;
    }
    idle = moved ? 0 : idle + 1;
    if (!moved) Sleep(poll_pause_ms(idle));
  }
}

}  // namespace plinkbridge
