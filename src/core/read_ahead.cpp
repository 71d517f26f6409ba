/*
 * Moves a fixed set of buffers between a helper that reads the file and the caller of next();
 * without a helper, next() reads into held_ itself.
 */
#include "core/read_ahead.h"

#include "core/thread_role.h"

namespace orvex {

namespace {
std::vector<ReadAhead::Piece> empty_pieces(std::size_t piece_size, std::size_t pieces) {
  std::vector<ReadAhead::Piece> empty(pieces);
  for (ReadAhead::Piece& piece : empty) piece.bytes.resize(piece_size);
  return empty;
}
}  // namespace

ReadAhead::ReadAhead(std::FILE* in, std::size_t piece_size, std::size_t pieces)
    : in_(in), queue_(empty_pieces(piece_size, pieces)) {
  helper_ = start_helper([this] { read_ahead(); });
  if (helper_ == nullptr) held_.bytes.resize(piece_size);
}

ReadAhead::~ReadAhead() {
  if (helper_ == nullptr) return;
  // Must come before the wait: it wakes a helper blocked for an empty piece.
  queue_.stop();
  wait_for_helper(*helper_);
}

ReadAhead::Piece& ReadAhead::next() {
  if (helper_ == nullptr) {
    held_.size = std::fread(held_.bytes.data(), 1, held_.bytes.size(), in_);
    return held_;
  }
  // Empty on the first call and after the end, when there is no buffer to return.
  if (!held_.bytes.empty()) queue_.give_back(std::move(held_));
  std::optional<Piece> piece = queue_.take_full();
  held_ = piece ? std::move(*piece) : Piece{};
  return held_;
}

void ReadAhead::read_ahead() {
  while (std::optional<Piece> piece = queue_.take_empty()) {
    piece->size = std::fread(piece->bytes.data(), 1, piece->bytes.size(), in_);
    // The empty piece is not handed over; closing the queue signals the end.
    if (piece->size == 0) break;
    queue_.hand(std::move(*piece));
  }
  queue_.close();
}

}  // namespace orvex
