// Writing the viewer's files: streamed under a temporary name and given
// their final names together at the end, so that a failure part way (a full
// disk, a shortage of memory) leaves nothing half-written under a final name.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex_view {

// Where a writer's text goes: a file, through a buffer of its own, or a
// string (for tests and small pieces).
class Sink {
 public:
  explicit Sink(std::FILE* file) : file_(file) {}
  explicit Sink(std::string* text) : text_(text) {}
  ~Sink() { flush(); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  Sink& operator+=(std::string_view s) {
    if (text_) {
      text_->append(s);
      return *this;
    }
    buffer_.append(s);
    if (buffer_.size() >= kChunk) flush();
    return *this;
  }
  Sink& operator+=(char c) { return *this += std::string_view(&c, 1); }
  // False once a write has failed.
  bool flush();

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  std::FILE* file_ = nullptr;
  std::string* text_ = nullptr;
  std::string buffer_;
  bool ok_ = true;
};

class OutputSet {
 public:
  OutputSet() = default;
  ~OutputSet() { abandon(); }
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Streams the file under its temporary name; empty, or why it failed.
  std::string write(const std::string& path, const std::function<void(Sink&)>& fill);
  // Every file under its final name; empty, or the first failure.
  std::string commit();
  // Removes the temporary files not yet committed.
  void abandon();

  static std::string temporary_name(const std::string& path) { return path + ".part"; }

 private:
  std::vector<std::string> staged_;
};

std::string make_folder(const std::string& path);

}  // namespace orvex_view
