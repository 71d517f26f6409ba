// Report text gathered in memory and written in large pieces. Room is kept
// behind the text for writers that copy in fixed-size blocks, which the
// compiler inlines, and so write a little past their text's end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "core/output.h"

namespace orvex {

class PendingText {
 public:
  // The room kept behind the text.
  static constexpr std::size_t kShort = 64;

  // The text is held in buffer, of whatever size and content. A text that
  // is taken rather than written may keep front bytes of room before it,
  // for the text that comes before it (see write_pages_with).
  explicit PendingText(std::size_t piece, std::string buffer = {}, std::size_t front = 0)
      : piece_(piece), text_(std::move(buffer)), size_(front), front_(front) {
    if (text_.size() < front_ + piece_ + kShort) text_.resize(front_ + piece_ + kShort);
  }

  std::size_t size() const { return size_ - front_; }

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

  // Forgets the text.
  void clear() { size_ = front_; }
  // The text, for its owner to write: *size bytes behind the room in front
  // of what comes back.
  std::string take(std::size_t* size) {
    *size = size_ - front_;
    size_ = front_;
    return std::move(text_);
  }

  // Writes the text to standard output, if there is any.
  void write() {
    if (size_ > 0) report(std::string_view(text_.data(), size_));
    written_ += size_;
    size_ = 0;
  }

  // Writes the text up to the last page boundary of standard output, which
  // was at the given offset when the text began, and keeps the rest: the
  // system copies whole pages into a file faster than parts of them.
  void write_pages(long long start_offset) {
    std::size_t kept = write_whole_pages(text_.data(), size_, start_offset);
    std::memmove(&text_[0], &text_[size_ - kept], kept);
    size_ = kept;
  }

  // write_pages of this text and then size bytes at text, the room bytes in
  // front of which are free: when this text fits there, without a copy of
  // the bytes at text.
  void write_pages_with(char* text, std::size_t size, std::size_t room, long long start_offset) {
    if (size_ > room) {
      append(text, size);
      write_pages(start_offset);
      return;
    }
    char* from = text - size_;
    std::memcpy(from, text_.data(), size_);
    const std::size_t total = size_ + size;
    const std::size_t kept = write_whole_pages(from, total, start_offset);
    size_ = 0;
    append(from + (total - kept), kept);
  }

 private:
  // Writes the size bytes at text up to the last page boundary of standard
  // output (all of them when they reach none); returns how many are left.
  std::size_t write_whole_pages(const char* text, std::size_t size, long long start_offset) {
    constexpr std::size_t kPage = 4096;
    std::size_t at = static_cast<std::size_t>((start_offset + static_cast<long long>(written_)) % kPage);
    std::size_t whole = (at + size) / kPage * kPage;
    std::size_t written = whole > at ? whole - at : size;
    if (written > 0) report(std::string_view(text, written));
    written_ += written;
    return size - written;
  }

  void make_room(std::size_t size) {
    if (size_ + size + kShort > text_.size()) text_.resize(std::max(2 * text_.size(), size_ + size + kShort));
  }

  std::size_t piece_;
  std::string text_;      // the first size_ bytes wait to be written, behind front_
  std::size_t size_ = 0;
  std::size_t front_ = 0;
  std::size_t written_ = 0;  // bytes written so far
};

}  // namespace orvex
