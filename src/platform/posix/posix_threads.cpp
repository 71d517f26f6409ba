// Background threads and one wait for all of a set of them. Holds only
// POSIX code.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/posix/posix_platform.h"

namespace orvex {

namespace {

using ThreadBody = std::function<unsigned long()>;

// Bodies wait on children and sleep. A stack is only reserved address
// room until it is touched; this much leaves room for the sanitizers.
constexpr std::size_t kWorkerStackBytes = 1024 * 1024;

// Shared by the thread and its handle, whichever goes first: the thread is
// detached, so that a handle may go while its thread still runs.
struct ThreadState {
  explicit ThreadState(ThreadBody b) : body(std::move(b)) {}
  ThreadBody body;
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;       // under lock
  unsigned long code = 0;  // under lock, once done
};

std::atomic<unsigned long> g_thread_serial{0};

void* run_body(void* parameter) {
  auto* held = static_cast<std::shared_ptr<ThreadState>*>(parameter);
  std::shared_ptr<ThreadState> state = std::move(*held);
  delete held;
  const unsigned long code = state->body();
  state->body = nullptr;
  std::lock_guard<std::mutex> hold(state->lock);
  state->code = code;
  state->done = true;
  state->ended.notify_all();
  return nullptr;
}

class PosixThread : public WorkerThread {
 public:
  explicit PosixThread(std::shared_ptr<ThreadState> state)
      : state_(std::move(state)), serial_(++g_thread_serial) {}

  bool active() override {
    std::lock_guard<std::mutex> hold(state_->lock);
    return !state_->done;
  }

  std::optional<unsigned long> exit_code() override {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (!state_->done) return std::nullopt;
    return state_->code;
  }

  // POSIX has no safe way to end another thread: pthread_cancel would leave
  // the locks it held taken, as TerminateThread does. Always refused.
  bool terminate() override { return false; }

  unsigned long handle_value() const override { return serial_; }

  // Until the body has ended or the deadline has passed.
  bool wait_until(const std::chrono::steady_clock::time_point* deadline) {
    std::unique_lock<std::mutex> hold(state_->lock);
    if (deadline == nullptr) {
      state_->ended.wait(hold, [&] { return state_->done; });
      return true;
    }
    return state_->ended.wait_until(hold, *deadline, [&] { return state_->done; });
  }

 private:
  std::shared_ptr<ThreadState> state_;
  unsigned long serial_;
};

}  // namespace

std::unique_ptr<WorkerThread> PosixPlatform::start_thread(ThreadBody body) {
  auto state = std::make_shared<ThreadState>(std::move(body));
  auto* handed = new std::shared_ptr<ThreadState>(state);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete handed;
    return nullptr;
  }
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
  pthread_t thread;
  const int failed = pthread_create(&thread, &attributes, run_body, handed);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    delete handed;
    errno = failed;
    return nullptr;
  }
  return std::make_unique<PosixThread>(std::move(state));
}

WaitAllResult PosixPlatform::wait_all(const std::vector<WorkerThread*>& threads,
                                      unsigned long timeout_ms) {
  if (threads.empty()) return WaitAllResult::ended;
  if (threads.size() > kMaxWaitThreads) return WaitAllResult::failed;
  std::vector<PosixThread*> ours;
  for (WorkerThread* thread : threads) {
    auto* one = dynamic_cast<PosixThread*>(thread);
    if (one == nullptr || std::find(ours.begin(), ours.end(), one) != ours.end()) {
      return WaitAllResult::failed;
    }
    ours.push_back(one);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (PosixThread* thread : ours) {
    if (!thread->wait_until(timeout_ms == kWaitForever ? nullptr : &deadline)) {
      return WaitAllResult::timed_out;
    }
  }
  return WaitAllResult::ended;
}

}  // namespace orvex
