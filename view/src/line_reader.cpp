#include "line_reader.h"

#include <cstring>

namespace orvex_view {
namespace {
constexpr std::size_t kBlock = 4 << 20;
}

LineReader::LineReader(std::FILE* file) : file_(file), buffer_(kBlock + kMaxLine) {}

bool LineReader::fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  std::size_t room = buffer_.size() - end_;
  std::size_t got = std::fread(buffer_.data() + end_, 1, room, file_);
  if (got < room) {
    eof_ = true;
    error_ = std::ferror(file_) != 0;
  }
  bytes_ += static_cast<long long>(got);
  end_ += got;
  return got > 0;
}

bool LineReader::next(std::string_view* line) {
  for (;;) {
    const char* start = buffer_.data() + begin_;
    std::size_t available = end_ - begin_;
    const void* nl = std::memchr(start, '\n', available);
    if (nl != nullptr || (eof_ && available > 0) || available >= kMaxLine) {
      std::size_t length = nl ? static_cast<const char*>(nl) - start
                              : (available >= kMaxLine ? kMaxLine : available);
      begin_ += length + (nl ? 1 : 0);
      if (length > 0 && start[length - 1] == '\r') --length;
      *line = std::string_view(start, length);
      ++lines_;
      return true;
    }
    if (!fill()) {
      if (end_ > begin_) continue;
      return false;
    }
  }
}

}  // namespace orvex_view
