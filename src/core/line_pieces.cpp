#include "core/line_pieces.h"

#include <cstring>

namespace orvex {

bool LinePieces::read(std::vector<char>& bytes, std::size_t* size) {
  std::size_t held = carry_.size();
  if (bytes.size() < held + piece_size_) bytes.resize(held + piece_size_);
  std::memcpy(bytes.data(), carry_.data(), held);
  carry_.clear();
  for (;;) {
    if (ended_) {
      *size = held;
      return held > 0;
    }
    std::size_t wanted = bytes.size() - held;
    std::size_t got = std::fread(bytes.data() + held, 1, wanted, in_);
    std::size_t searched = held;
    held += got;
    if (got < wanted) ended_ = true;
    if (ended_) continue;
    // The last line end, looked for from the back: lines are short.
    std::size_t end = held;
    while (end > searched && bytes[end - 1] != '\n') --end;
    if (end > searched) {
      carry_.assign(bytes.data() + end, held - end);
      *size = end;
      return true;
    }
    // No line end yet: a line longer than a piece.
    bytes.resize(2 * bytes.size());
  }
}

}  // namespace orvex
