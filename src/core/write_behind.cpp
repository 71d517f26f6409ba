/*
 * Passes filled strings to one helper through a queue and gets emptied ones back, so buffers are
 * reused.
 */
#include "core/write_behind.h"

#include <optional>
#include <vector>

#include "core/output.h"
#include "core/thread_role.h"

namespace orvex {

// Asking for 4 pieces puts 3 in the queue, as the caller fills the fourth.
WriteBehind::WriteBehind(std::size_t pieces)
    : queue_(std::vector<std::string>(pieces > 1 ? pieces - 1 : 1)) {
  helper_ = start_helper([this] { write_behind(); });
}

WriteBehind::~WriteBehind() { finish(); }

std::string WriteBehind::write(std::string text) {
  if (helper_ == nullptr) {
    report(text);
    return text;
  }
  queue_.hand(std::move(text));
  // The helper never stops taking: a gate that holds it holds us here.
  return std::move(*queue_.take_empty());
}

void WriteBehind::finish() {
  if (helper_ == nullptr) return;
  queue_.close();
  wait_for_helper(*helper_);
  // A second finish() then does nothing, and later writes go straight to report.
  helper_.reset();
}

void WriteBehind::write_behind() {
  while (std::optional<std::string> text = queue_.take_full()) {
    report(*text);
    queue_.give_back(std::move(*text));
  }
}

}  // namespace orvex
