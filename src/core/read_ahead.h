// A file read by a helper thread while its reader works on what came
// before: the system's copy of the file into memory then costs the reader
// nothing. The file is read on the reader's own thread where the system
// will not start the helper.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "core/piece_queue.h"
#include "platform/platform.h"

namespace orvex {

class ReadAhead {
 public:
  struct Piece {
    std::vector<char> bytes;
    std::size_t size = 0;
  };

  // Reads in pieces of piece_size bytes, at most pieces of them ahead; the
  // file stays the caller's.
  ReadAhead(std::FILE* in, std::size_t piece_size, std::size_t pieces);
  // Stops the helper and waits for it.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next piece, in file order, for the caller to change if it likes
  // until the next call; of size 0 at the end of the file or at an error.
  Piece& next();

 private:
  void read_ahead();

  std::FILE* in_;
  PieceQueue<Piece> queue_;
  Piece held_;  // the piece the caller works on
  std::unique_ptr<WorkerThread> helper_;
};

}  // namespace orvex
