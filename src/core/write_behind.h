// Report text written by a helper thread while its writer makes more: the
// system's copy of the text into the file then costs the writer nothing.
// The helper writes as its writer would (the same lane, held by the same
// gate), in order; where the system will not start it, each piece is
// written at once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/piece_queue.h"
#include "platform/platform.h"

namespace orvex {

class WriteBehind {
 public:
  // At most pieces pieces on their way, the one being filled included.
  explicit WriteBehind(std::size_t pieces);
  // finish()
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Writes the text onto the report after what came before; returns a piece
  // to fill next, of whatever size and content.
  std::string write(std::string text);
  // Returns once everything is written: text written otherwise comes after.
  void finish();

 private:
  void write_behind();

  PieceQueue<std::string> queue_;
  std::unique_ptr<WorkerThread> helper_;
};

}  // namespace orvex
