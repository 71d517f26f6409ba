// A file read in pieces of whole lines, so that each piece can be read on
// its own: a line cut by a read is carried over to the next piece.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace orvex {

class LinePieces {
 public:
  // Pieces of about piece_size bytes; the file stays the caller's.
  LinePieces(std::FILE* in, std::size_t piece_size) : in_(in), piece_size_(piece_size) {}

  // The next piece into bytes (grown as it needs, never shrunk) and its size
  // in *size: whole lines, more than piece_size bytes when a line is; the
  // file's last line may lack its line end. False at the end of the file or
  // at an error.
  bool read(std::vector<char>& bytes, std::size_t* size);

 private:
  std::FILE* in_;
  std::size_t piece_size_;
  std::string carry_;  // the start of a line the last read cut
  bool ended_ = false;
};

}  // namespace orvex
