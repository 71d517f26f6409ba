// Background threads and one system wait for all of a set of them.
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/win32/scoped_handle.h"
#include "platform/win32/win32_platform.h"

namespace orvex {

namespace {

using ThreadBody = std::function<unsigned long()>;

constexpr SIZE_T kWorkerStackBytes = 256 * 1024;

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

  unsigned long handle_value() const override {
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(thread_.get()));
  }

  HANDLE handle() const { return thread_.get(); }

 private:
  ScopedHandle thread_;
};

}  // namespace

std::unique_ptr<WorkerThread> Win32Platform::start_thread(ThreadBody body) {
  ThreadBody* owned = new ThreadBody(std::move(body));
  // Bodies wait on children and sleep; the default reservation of a megabyte
  // each made a hundred workers cost a hundred megabytes.
  HANDLE thread = CreateThread(nullptr, kWorkerStackBytes, run_body, owned,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    delete owned;
    return nullptr;
  }
  return std::make_unique<Win32Thread>(thread);
}

WaitAllResult Win32Platform::wait_all(const std::vector<WorkerThread*>& threads,
                                      unsigned long timeout_ms) {
  static_assert(kMaxWaitThreads == MAXIMUM_WAIT_OBJECTS, "one seam wait is one system wait");
  if (threads.empty()) return WaitAllResult::ended;
  if (threads.size() > kMaxWaitThreads) return WaitAllResult::failed;
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  const DWORD count = static_cast<DWORD>(threads.size());
  for (DWORD i = 0; i < count; ++i) {
    auto* ours = dynamic_cast<Win32Thread*>(threads[i]);
    if (ours == nullptr) return WaitAllResult::failed;
    handles[i] = ours->handle();
    // Windows refuses a handle given twice and Wine does not: refuse it here
    // so that both answer alike.
    if (std::find(handles, handles + i, handles[i]) != handles + i) return WaitAllResult::failed;
  }
  DWORD result = WaitForMultipleObjects(count, handles, TRUE, timeout_ms);
  if (result == WAIT_TIMEOUT) return WaitAllResult::timed_out;
  if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) return WaitAllResult::ended;
  return WaitAllResult::failed;
}

}  // namespace orvex
