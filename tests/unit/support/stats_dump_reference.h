// The dump reformatter's rules, written plainly one line at a time: the
// yardstick the fast reformatter is measured against on generated dumps.
#pragma once

#include <string>
#include <string_view>

#include "catalogue/stats_dump_reformatter.h"

namespace orvex::test {

// ':'-tokens: leading ':' skipped, a token runs to the next ':' or the end
// (a line end included); a missing token is empty.
class ColonTokens {
 public:
  explicit ColonTokens(std::string_view text) : rest_(text) {}
  std::string_view next() {
    while (!rest_.empty() && rest_.front() == ':') rest_.remove_prefix(1);
    std::size_t end = rest_.find(':');
    std::string_view token = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end);
    return token;
  }

 private:
  std::string_view rest_;
};

inline std::string reference_reformat(const std::string& dump, const ControllerRecord& controller,
                                      long long elapsed) {
  std::string out, object, instance, prefix, headed;
  int tokens = 0;
  auto head = [&] {
    headed = object;
    out += stats_section_head(controller, object, elapsed);
  };
  std::size_t at = 0;
  while (at < dump.size()) {
    std::size_t nl = dump.find('\n', at);
    std::string line = dump.substr(at, nl == std::string::npos ? std::string::npos : nl - at + 1);
    at = nl == std::string::npos ? dump.size() : nl + 1;
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
      line.erase(line.size() - 2, 1);
    }
    if (line.find('\t') != std::string::npos) {
      std::size_t first = line.find_first_not_of('\t');
      std::string_view field(line);
      field = first == std::string::npos ? std::string_view() : field.substr(first);
      field = field.substr(0, field.find('\t'));
      ColonTokens fields(field);
      std::string_view counter = fields.next();
      std::string_view value = fields.next();
      std::size_t blank = value.find(' ');
      if (blank != std::string_view::npos) value.remove_prefix(blank + 1);
      if (object != headed) head();
      out += object + ":" + instance + ":" + prefix + "." + std::string(counter) + ":" +
             std::string(value);
      tokens = 0;
    } else if (line.size() >= 2 && line.compare(line.size() - 2, 2, ":\n") == 0) {
      ColonTokens header(line);
      object = std::string(header.next());
      instance = std::string(header.next());
      for (std::string_view token = header.next(); !token.empty(); token = header.next()) {
        if (token.find_first_of("\r\n") == std::string_view::npos) {
          prefix = tokens == 0 ? std::string(token) : prefix + ":" + std::string(token);
        }
        ++tokens;
      }
    } else {
      object = std::string(ColonTokens(line).next());
      if (object != headed) {
        if (object == "StatisticsID" || line.find("=-=-=-=-=-=") != std::string::npos) continue;
        head();
      }
      out += line;
    }
  }
  return out;
}

}  // namespace orvex::test
