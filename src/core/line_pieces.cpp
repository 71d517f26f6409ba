#include "core/line_pieces.h"

#include <cstring>

namespace orvex {

namespace {
// Offsets beyond 2 GB, which long does not hold on Windows.
bool seek(std::FILE* file, long long offset, int whence) {
#ifdef _WIN32
  return _fseeki64(file, offset, whence) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), whence) == 0;
#endif
}

long long tell(std::FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return static_cast<long long>(ftello(file));
#endif
}

// Reads up to size bytes more from the file into bytes[at]; how many came.
std::size_t read_more(std::FILE* file, std::vector<char>& bytes, std::size_t at, std::size_t size) {
  if (bytes.size() < at + size) bytes.resize(at + size);
  return std::fread(bytes.data() + at, 1, size, file);
}
}  // namespace

LinePieces::LinePieces(std::FILE* in, const std::string& path, std::size_t piece_size)
    : path_(path), piece_size_(piece_size) {
  // Reads of whole pieces: a buffer of the stream's would be copied twice.
  std::setvbuf(in, nullptr, _IONBF, 0);
  if (seek(in, 0, SEEK_END)) file_size_ = tell(in);
  if (file_size_ >= 0) {
    count_ = static_cast<std::size_t>((file_size_ + static_cast<long long>(piece_size_) - 1) /
                                      static_cast<long long>(piece_size_));
  }
  idle_.push_back(in);
}

LinePieces::~LinePieces() {
  for (std::FILE* file : opened_) std::fclose(file);
}

std::FILE* LinePieces::take_file() {
  std::unique_lock<std::mutex> hold(mutex_);
  if (idle_.empty()) {
    hold.unlock();
    // "N": children started meanwhile must not inherit it.
    std::FILE* file = std::fopen(path_.c_str(), "rbN");
    hold.lock();
    if (file != nullptr) {
      std::setvbuf(file, nullptr, _IONBF, 0);
      opened_.push_back(file);
      return file;
    }
    returned_.wait(hold, [this] { return !idle_.empty(); });
  }
  std::FILE* file = idle_.back();
  idle_.pop_back();
  return file;
}

void LinePieces::give_back(std::FILE* file) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    idle_.push_back(file);
  }
  returned_.notify_one();
}

void LinePieces::read(std::size_t number, std::vector<char>& bytes, std::size_t* first, std::size_t* size) {
  std::FILE* file = take_file();
  *first = 0;
  *size = 0;
  // Unknown size: the whole file, in one piece.
  const std::size_t span = file_size_ >= 0 ? piece_size_ : static_cast<std::size_t>(-1) / 2;
  const long long start = static_cast<long long>(number) * static_cast<long long>(piece_size_);
  // The byte before the piece tells whether a line begins at its start:
  // the line it ends belongs to the piece before.
  const std::size_t before = number > 0 ? 1 : 0;
  const std::size_t wanted = file_size_ >= 0 ? span + before : piece_size_;
  std::size_t held =
      seek(file, start - static_cast<long long>(before), SEEK_SET) ? read_more(file, bytes, 0, wanted) : 0;
  std::size_t begin = 0;
  if (before > 0) {
    const void* newline = held > 0 ? std::memchr(bytes.data(), '\n', held) : nullptr;
    begin = newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - bytes.data()) + 1
                               : held;
  }
  // The bytes that belong to the piece: lines that begin in it, so up to
  // the end of the one that runs past it.
  const std::size_t own = std::min(held, span + before);
  if (begin >= own) {
    give_back(file);
    return;
  }
  bool complete = held < wanted || (file_size_ >= 0 && bytes[held - 1] == '\n');
  while (!complete) {
    const std::size_t more = file_size_ >= 0 ? 4096 : piece_size_;
    std::size_t got = read_more(file, bytes, held, more);
    const void* newline = got > 0 ? std::memchr(bytes.data() + held, '\n', got) : nullptr;
    if (newline != nullptr && file_size_ >= 0) {
      held = static_cast<std::size_t>(static_cast<const char*>(newline) - bytes.data()) + 1;
      complete = true;
    } else {
      held += got;
      complete = got < more;
    }
  }
  give_back(file);
  *first = begin;
  *size = held - begin;
}

}  // namespace orvex
