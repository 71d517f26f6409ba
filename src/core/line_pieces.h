// A file read in pieces of whole lines by several threads at once: piece k
// holds the lines that begin in bytes [k * size, (k + 1) * size) of the
// file, so that each can be found and read without the others. The threads
// read through files of their own, opened as they need them; the caller's
// serves where no other can be opened.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace orvex {

class LinePieces {
 public:
  // in: the file at path, open for reading and left the caller's; pieces
  // of piece_size bytes. A file whose size cannot be told is one piece.
  LinePieces(std::FILE* in, const std::string& path, std::size_t piece_size);
  ~LinePieces();
  LinePieces(const LinePieces&) = delete;
  LinePieces& operator=(const LinePieces&) = delete;

  std::size_t count() const { return count_; }

  // Piece number's lines into bytes (grown as it needs, never shrunk): they
  // are the *size bytes from bytes[*first], none when no line begins in the
  // piece; the file's last line may lack its line end. A failed read ends
  // the piece where it failed. From any thread.
  void read(std::size_t number, std::vector<char>& bytes, std::size_t* first, std::size_t* size);

 private:
  std::FILE* take_file();
  void give_back(std::FILE* file);

  std::string path_;
  std::size_t piece_size_;
  long long file_size_ = -1;  // -1: not known
  std::size_t count_ = 1;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::FILE*> idle_;   // files no thread reads through now
  std::vector<std::FILE*> opened_; // ours, closed at the end
};

}  // namespace orvex
