// Texts as a stream in text mode writes them, each LF turned into CR LF
// (an LF behind a CR too, as the C library does), made in one pass of
// 16-byte compares rather than a search and a copy a line. The room is kept
// from one text to the next: a fresh large block costs the system a mapping
// and its pages every time.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace orvex {

class CrlfText {
 public:
  // The text turned, valid until the next call.
  std::string_view turn(std::string_view text);
  // Gives back the room if it holds more than the given bytes.
  void keep_at_most(std::size_t bytes);

 private:
  void make_room(std::size_t room, std::size_t used);

  std::unique_ptr<char[]> bytes_;
  std::size_t room_ = 0;
};

}  // namespace orvex
