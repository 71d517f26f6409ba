// Report text gathered in memory and written in large pieces. Short texts
// are appended by fixed-size copies the compiler inlines, for which room is
// kept behind the text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "core/output.h"

namespace orvex {

class PendingText {
 public:
  // The longest text append_short takes, and the room kept for it.
  static constexpr std::size_t kShort = 64;

  explicit PendingText(std::size_t piece) : piece_(piece) { text_.resize(piece_ + kShort); }

  std::size_t size() const { return size_; }

  void append(const char* data, std::size_t size) {
    make_room(size);
    std::memcpy(&text_[size_], data, size);
    size_ += size;
  }
  void append(const std::string& text) { append(text.data(), text.size()); }
  void push(char c) {
    make_room(1);
    text_[size_++] = c;
  }
  // size <= kShort, and kShort bytes may be read from data.
  void append_short(const char* data, std::size_t size) {
    make_room(kShort);
    std::memcpy(&text_[size_], data, kShort / 2);
    std::memcpy(&text_[size_ + kShort / 2], data + kShort / 2, kShort / 2);
    size_ += size;
  }

  // Where to write at least room bytes more directly, kShort bytes of slack
  // behind them included; commit tells where the text then ends.
  char* reserve(std::size_t room) {
    make_room(room);
    return &text_[size_];
  }
  void commit(const char* end) { size_ = static_cast<std::size_t>(end - text_.data()); }

  // Writes the text to standard output, if there is any.
  void write() {
    if (size_ == 0) return;
    text_.resize(size_);
    report(text_);
    size_ = 0;
    text_.resize(piece_ + kShort);
  }

 private:
  void make_room(std::size_t size) {
    if (size_ + size + kShort > text_.size()) text_.resize(std::max(2 * text_.size(), size_ + size + kShort));
  }

  std::size_t piece_;
  std::string text_;      // the first size_ bytes wait to be written
  std::size_t size_ = 0;
};

}  // namespace orvex
