// Report text gathered in memory and written in large pieces. Room is kept
// behind the text for writers that copy in fixed-size blocks, which the
// compiler inlines, and so write a little past their text's end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "core/output.h"
#include "orvex/command_sink.h"

namespace orvex {

class PendingText {
 public:
  // The room kept behind the text.
  static constexpr std::size_t kShort = 64;

  // The text goes where the sink's goes.
  PendingText(const CommandSink& sink, std::size_t piece) : sink_(sink), piece_(piece) {
    text_.resize(piece_ + kShort);
  }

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
  // Where to write at least room bytes more directly, kShort bytes of slack
  // behind them included; commit tells where the text then ends.
  char* reserve(std::size_t room) {
    make_room(room);
    return &text_[size_];
  }
  void commit(const char* end) { size_ = static_cast<std::size_t>(end - text_.data()); }

  // Writes the text to standard output, if there is any.
  void write() { write_up_to(size_); }

  // Writes the text up to the last page boundary of standard output, which
  // was at the given offset when the text began, and keeps the rest: the
  // system copies whole pages into a file faster than parts of them.
  void write_pages(long long start_offset) {
    constexpr std::size_t kPage = 4096;
    std::size_t at = static_cast<std::size_t>((start_offset + static_cast<long long>(written_)) % kPage);
    std::size_t whole = (at + size_) / kPage * kPage;
    write_up_to(whole > at ? whole - at : size_);
  }

 private:
  void write_up_to(std::size_t size) {
    if (size == 0) return;
    std::size_t rest = size_ - size;
    if (rest > 0) rest_.assign(&text_[size], rest);
    text_.resize(size);
    report(sink_, text_);
    written_ += size;
    text_.resize(std::max(piece_ + kShort, rest + kShort));
    if (rest > 0) std::memcpy(&text_[0], rest_.data(), rest);
    size_ = rest;
  }

  void make_room(std::size_t size) {
    if (size_ + size + kShort > text_.size()) text_.resize(std::max(2 * text_.size(), size_ + size + kShort));
  }

  const CommandSink& sink_;
  std::size_t piece_;
  std::string text_;      // the first size_ bytes wait to be written
  std::size_t size_ = 0;
  std::size_t written_ = 0;  // bytes written so far
  std::string rest_;         // kept behind a write, while it happens
};

}  // namespace orvex
