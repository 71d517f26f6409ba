// Lines kept in one buffer: a sampler file or a command's output held for a
// while costs one growing string, not an allocation per line.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex_view {

class TextLines {
 public:
  void add(std::string_view line) {
    spans_.emplace_back(text_.size(), line.size());
    text_.append(line);
  }
  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  std::size_t bytes() const { return text_.size() + spans_.size() * sizeof(spans_[0]); }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(text_).substr(spans_[i].first, spans_[i].second);
  }
  std::string_view back() const { return (*this)[spans_.size() - 1]; }
  void pop_back() {
    text_.resize(spans_.back().first);
    spans_.pop_back();
  }
  void clear() {
    text_.clear();
    spans_.clear();
  }
  // Views into this buffer, valid while it is not changed.
  std::vector<std::string_view> views() const {
    std::vector<std::string_view> v;
    v.reserve(spans_.size());
    for (std::size_t i = 0; i < spans_.size(); ++i) v.push_back((*this)[i]);
    return v;
  }

 private:
  std::string text_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
};

}  // namespace orvex_view
