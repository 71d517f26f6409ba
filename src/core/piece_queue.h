// Pieces passed between two threads: one side fills an empty piece and
// hands it over, the other takes it and gives it back empty. A fixed number
// of pieces circulate, so the filling side runs at most that far ahead, and
// memory stays what the pieces hold.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace orvex {

template <typename Piece>
class PieceQueue {
 public:
  explicit PieceQueue(std::vector<Piece> empty) : empty_(std::move(empty)) {}

  // The filling side: an empty piece, nothing once the other side stopped.
  std::optional<Piece> take_empty() {
    std::unique_lock<std::mutex> hold(mutex_);
    wait(hold, [this] { return !empty_.empty() || stopped_; }, empty_waiters_);
    if (stopped_) return std::nullopt;
    Piece piece = std::move(empty_.back());
    empty_.pop_back();
    return piece;
  }
  void hand(Piece piece) {
    std::lock_guard<std::mutex> hold(mutex_);
    full_.push_back(std::move(piece));
    if (full_waiters_ > 0) changed_.notify_all();
  }
  // No more pieces come.
  void close() {
    std::lock_guard<std::mutex> hold(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

  // The taking side: the next piece in order, nothing once the filling side
  // closed and every piece was taken.
  std::optional<Piece> take_full() {
    std::unique_lock<std::mutex> hold(mutex_);
    wait(hold, [this] { return !full_.empty() || closed_ || stopped_; }, full_waiters_);
    if (full_.empty() || stopped_) return std::nullopt;
    Piece piece = std::move(full_.front());
    full_.pop_front();
    return piece;
  }
  void give_back(Piece piece) {
    std::lock_guard<std::mutex> hold(mutex_);
    empty_.push_back(std::move(piece));
    if (empty_waiters_ > 0) changed_.notify_all();
  }
  // No more pieces are wanted.
  void stop() {
    std::lock_guard<std::mutex> hold(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  // Waiters are counted, so that a hand-over wakes nobody when nobody waits:
  // most find their piece ready.
  template <typename Ready>
  void wait(std::unique_lock<std::mutex>& hold, Ready ready, int& waiters) {
    if (ready()) return;
    ++waiters;
    changed_.wait(hold, ready);
    --waiters;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Piece> empty_;
  std::deque<Piece> full_;
  int empty_waiters_ = 0;
  int full_waiters_ = 0;
  bool closed_ = false;
  bool stopped_ = false;
};

}  // namespace orvex
