// A stream worked on by helper threads side by side: each helper takes the
// stream's next piece and fills it (one helper at a time, so in order), then
// works on it beside the others; the caller takes the pieces worked on, in
// order. A fixed ring of pieces goes round, so memory stays what they hold
// and the helpers run at most the ring ahead of the caller, which is thus
// seldom kept waiting. Where the system starts no helper, the caller fills
// and works on each piece itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/thread_role.h"
#include "platform/platform.h"

namespace orvex {

template <typename Piece>
class OrderedPieces {
 public:
  // fill: the stream's next piece into the one given, false at its end;
  // work: on a filled piece, on any thread. Up to helpers threads, over a
  // ring of helpers + 2 pieces: one the caller's, one ready for it.
  OrderedPieces(std::size_t helpers, std::function<bool(Piece&)> fill, std::function<void(Piece&)> work)
      : fill_(std::move(fill)), work_(std::move(work)), slots_(helpers + 2) {
    for (std::size_t i = 0; i < helpers; ++i) {
      std::unique_ptr<WorkerThread> helper = start_helper([this] { help(); });
      if (helper == nullptr) break;
      helpers_.push_back(std::move(helper));
    }
  }
  // Stops the helpers after the pieces they work on, and waits for them.
  ~OrderedPieces() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    for (std::unique_ptr<WorkerThread>& helper : helpers_) wait_for_helper(*helper);
  }
  OrderedPieces(const OrderedPieces&) = delete;
  OrderedPieces& operator=(const OrderedPieces&) = delete;

  std::size_t helpers() const { return helpers_.size(); }

  // The next piece worked on, the caller's until the next call; null at the
  // stream's end.
  Piece* next() {
    if (helpers_.empty()) {
      Slot& slot = slots_.front();
      if (ended_ || !fill_(slot.piece)) {
        ended_ = true;
        return nullptr;
      }
      work_(slot.piece);
      return &slot.piece;
    }
    std::unique_lock<std::mutex> hold(mutex_);
    if (taken_ > 0) {
      slot_of(taken_ - 1).state = State::kFree;
      changed_.notify_all();
    }
    Slot& slot = slot_of(taken_);
    changed_.wait(hold, [&] { return slot.state == State::kDone || slot.state == State::kEnd; });
    if (slot.state == State::kEnd) return nullptr;
    ++taken_;
    return &slot.piece;
  }

 private:
  enum class State { kFree, kBusy, kDone, kEnd };
  struct Slot {
    Piece piece;
    State state = State::kFree;
  };

  Slot& slot_of(std::size_t number) { return slots_[number % slots_.size()]; }

  void help() {
    for (;;) {
      Slot* slot;
      {
        std::lock_guard<std::mutex> filling(fill_mutex_);
        {
          std::unique_lock<std::mutex> hold(mutex_);
          slot = &slot_of(filled_);
          changed_.wait(hold, [&] { return slot->state == State::kFree || stopped_ || ended_; });
          if (stopped_ || ended_) return;
          slot->state = State::kBusy;
        }
        const bool more = fill_(slot->piece);
        std::lock_guard<std::mutex> hold(mutex_);
        if (!more) {
          ended_ = true;
          slot->state = State::kEnd;
          changed_.notify_all();
          return;
        }
        ++filled_;
      }
      work_(slot->piece);
      std::lock_guard<std::mutex> hold(mutex_);
      slot->state = State::kDone;
      changed_.notify_all();
    }
  }

  std::function<bool(Piece&)> fill_;
  std::function<void(Piece&)> work_;
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<WorkerThread>> helpers_;
  std::mutex fill_mutex_;  // held while a piece is filled, so in order
  std::mutex mutex_;       // guards the rest
  std::condition_variable changed_;
  std::size_t filled_ = 0;  // pieces filled so far
  std::size_t taken_ = 0;   // pieces taken by the caller so far
  bool ended_ = false;      // the stream ended
  bool stopped_ = false;    // the caller is gone
};

}  // namespace orvex
