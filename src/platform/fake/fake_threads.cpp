// The fake platform's threads: real threads for bodies that run, a model for
// each start that the test scripts, and the one wait for a set of them.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "platform/fake/fake_platform.h"

namespace orvex {

struct FakeThreadModel {
  std::size_t start = 0;
  ThreadScript script;
  bool active = true;
  bool released = false;  // the body may run
  bool busy = false;      // a real thread runs, or is about to run, the body
  unsigned long code = 0;
  std::thread thread;
};

namespace {

using Lock = std::unique_lock<std::mutex>;

// Only a test that deadlocks its own bodies waits this long.
constexpr std::chrono::seconds kRealBodyCeiling{60};

constexpr unsigned long kFirstHandle = 0x100;

std::string numbered(const char* what, std::size_t start) {
  return what + std::string(" ") + std::to_string(start);
}

}  // namespace

class FakeThread : public WorkerThread {
 public:
  FakeThread(FakePlatform* owner, std::shared_ptr<FakeThreadModel> model)
      : owner_(owner), model_(std::move(model)) {}

  ~FakeThread() override {
    Lock hold(owner_->mutex_);
    owner_->thread_events.push_back(numbered("close", model_->start));
  }

  bool active() override {
    Lock hold(owner_->mutex_);
    return model_->active;
  }

  std::optional<unsigned long> exit_code() override {
    Lock hold(owner_->mutex_);
    if (model_->active || model_->script.exit_code_unreadable) return std::nullopt;
    return model_->code;
  }

  // A body that runs for real cannot be stopped: the thread reads as ended
  // with code 0 and the body's own result is dropped when it returns.
  bool terminate() override {
    Lock hold(owner_->mutex_);
    if (model_->script.terminate_fails) {
      owner_->thread_events.push_back(numbered("terminate", model_->start) + " refused");
      return false;
    }
    owner_->thread_events.push_back(numbered("terminate", model_->start));
    if (model_->active) {
      model_->active = false;
      model_->code = 0;
      owner_->thread_changed_.notify_all();
    }
    return true;
  }

  // Distinct per start, like the handles of one process.
  unsigned long handle_value() const override {
    return kFirstHandle + static_cast<unsigned long>(model_->start) * 4;
  }

  FakePlatform* owner() const { return owner_; }
  FakeThreadModel* model() const { return model_.get(); }

 private:
  FakePlatform* owner_;
  std::shared_ptr<FakeThreadModel> model_;
};

std::unique_ptr<WorkerThread> FakePlatform::start_thread(std::function<unsigned long()> body) {
  std::size_t start;
  {
    Lock hold(mutex_);
    start = next_thread_++;
  }
  ThreadScript script = thread_script ? thread_script(start) : ThreadScript{};

  Lock hold(mutex_);
  if (threads_.size() <= start) threads_.resize(start + 1);
  if (script.start == ThreadScript::Start::refused) {
    thread_events.push_back(numbered("refused", start));
    return nullptr;
  }
  thread_events.push_back(numbered("start", start));
  auto model = std::make_shared<FakeThreadModel>();
  model->start = start;
  model->script = script;
  threads_[start] = model;
  if (script.start == ThreadScript::Start::hang) return std::make_unique<FakeThread>(this, model);

  model->released = script.start == ThreadScript::Start::run;
  model->busy = model->released;
  FakeThreadModel* m = model.get();
  m->thread = std::thread([this, m, body = std::move(body)] {
    {
      Lock wait(mutex_);
      thread_changed_.wait(wait, [m] { return m->released || !m->active; });
      if (!m->active) {
        m->busy = false;
        thread_changed_.notify_all();
        return;
      }
    }
    unsigned long code = body ? body() : 0;
    Lock done(mutex_);
    m->busy = false;
    if (m->active) {
      m->active = false;
      m->code = code;
    }
    thread_changed_.notify_all();
  });
  return std::make_unique<FakeThread>(this, model);
}

bool FakePlatform::release_thread(std::size_t start) {
  Lock hold(mutex_);
  if (start >= threads_.size() || !threads_[start]) return false;
  FakeThreadModel& m = *threads_[start];
  if (m.script.start != ThreadScript::Start::held || m.released || !m.active) return false;
  thread_events.push_back(numbered("release", start));
  m.released = true;
  m.busy = true;
  thread_changed_.notify_all();
  return true;
}

bool FakePlatform::end_thread(std::size_t start, unsigned long code) {
  Lock hold(mutex_);
  if (start >= threads_.size() || !threads_[start]) return false;
  FakeThreadModel& m = *threads_[start];
  if (m.script.start != ThreadScript::Start::held || m.released || !m.active) return false;
  thread_events.push_back(numbered("end", start));
  m.active = false;
  m.code = code;
  thread_changed_.notify_all();
  return true;
}

WaitAllResult FakePlatform::wait_all(const std::vector<WorkerThread*>& threads,
                                     unsigned long timeout_ms) {
  Lock hold(mutex_);
  wait_limits.push_back(timeout_ms);
  thread_events.push_back("wait " + std::to_string(threads.size()) + " threads " +
                          std::to_string(timeout_ms) + " ms");
  if (wait_all_fails || threads.size() > kMaxWaitThreads) return WaitAllResult::failed;
  std::vector<FakeThreadModel*> models;
  for (WorkerThread* thread : threads) {
    auto* ours = dynamic_cast<FakeThread*>(thread);
    if (ours == nullptr || ours->owner() != this) return WaitAllResult::failed;
    if (std::find(models.begin(), models.end(), ours->model()) != models.end()) {
      return WaitAllResult::failed;
    }
    models.push_back(ours->model());
  }
  // Wait while a body runs; a held or hung thread would stay active however
  // long the real wait, so the limit is spent on the fake clock instead.
  auto running = [&models] {
    return std::any_of(models.begin(), models.end(),
                       [](const FakeThreadModel* m) { return m->active && m->busy; });
  };
  bool settled = thread_changed_.wait_for(hold, kRealBodyCeiling, [&] { return !running(); });
  bool ended = std::none_of(models.begin(), models.end(),
                            [](const FakeThreadModel* m) { return m->active; });
  if (settled && ended) return WaitAllResult::ended;
  advance_clock_ms(timeout_ms);
  return WaitAllResult::timed_out;
}

void FakePlatform::join_threads() {
  std::vector<std::shared_ptr<FakeThreadModel>> models;
  {
    Lock hold(mutex_);
    for (const auto& m : threads_) {
      if (m && !m->released) m->active = false;
    }
    thread_changed_.notify_all();
    models = threads_;
  }
  for (const auto& m : models) {
    if (m && m->thread.joinable()) m->thread.join();
  }
}

}  // namespace orvex
