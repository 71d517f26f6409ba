// Background threads and the wait for all of them under one time limit.
#include <windows.h>

#include <algorithm>

#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_platform.h"

namespace orvex {

namespace {

using ThreadBody = std::function<unsigned long()>;

// The body belongs to the thread and is freed when it returns; a terminated
// thread leaks it, which is the lesser harm next to a dangling body.
DWORD WINAPI run_body(void* parameter) {
  ThreadBody* body = static_cast<ThreadBody*>(parameter);
  DWORD code = static_cast<DWORD>((*body)());
  delete body;
  return code;
}

class Win32Thread : public WorkerThread {
 public:
  explicit Win32Thread(HANDLE thread) : thread_(thread) {}

  bool active() override { return WaitForSingleObject(thread_.get(), 0) == WAIT_TIMEOUT; }

  std::optional<unsigned long> exit_code() override {
    DWORD code = 0;
    if (!GetExitCodeThread(thread_.get(), &code) || code == STILL_ACTIVE) return std::nullopt;
    return code;
  }

  // Ends with exit code 0, like a body that ran to its end.
  bool terminate() override { return TerminateThread(thread_.get(), 0) != 0; }

  HANDLE handle() const { return thread_.get(); }

 private:
  ScopedHandle thread_;
};

}  // namespace

std::unique_ptr<WorkerThread> Win32Platform::start_thread(ThreadBody body) {
  ThreadBody* owned = new ThreadBody(std::move(body));
  HANDLE thread = CreateThread(nullptr, 0, run_body, owned, 0, nullptr);
  if (thread == nullptr) {
    delete owned;
    return nullptr;
  }
  return std::make_unique<Win32Thread>(thread);
}

bool Win32Platform::wait_all(const std::vector<WorkerThread*>& threads,
                             unsigned long timeout_ms) {
  std::vector<HANDLE> handles;
  handles.reserve(threads.size());
  for (WorkerThread* thread : threads) {
    auto* ours = dynamic_cast<Win32Thread*>(thread);
    if (ours == nullptr) return false;
    handles.push_back(ours->handle());
  }
  // The system waits for at most 64 handles at once: wait chunk by chunk,
  // each with what is left of the one overall limit.
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (std::size_t first = 0; first < handles.size(); first += MAXIMUM_WAIT_OBJECTS) {
    DWORD count = static_cast<DWORD>(
        std::min<std::size_t>(MAXIMUM_WAIT_OBJECTS, handles.size() - first));
    DWORD left = INFINITE;
    if (timeout_ms != INFINITE) {
      ULONGLONG now = GetTickCount64();
      left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    }
    DWORD result = WaitForMultipleObjects(count, handles.data() + first, TRUE, left);
    if (result >= WAIT_OBJECT_0 + count) return false;
  }
  return true;
}

}  // namespace orvex
