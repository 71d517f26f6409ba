// Keeps the configuration outputs of each controller (its CONFIG commands
// of the first iteration's prestats phase) for comparing two runs, within a
// fixed budget so that memory does not grow with the report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report.h"
#include "text_lines.h"

namespace orvex_view {

class ConfigKeeper {
 public:
  explicit ConfigKeeper(std::vector<ConfigOutput>* outputs) : outputs_(outputs) {}

  void begin(const Section& section, const std::string& host);
  void line(std::string_view line);
  void end();
  bool active() const { return active_; }

  static constexpr std::size_t kSectionBudget = 1 << 20;
  static constexpr std::size_t kTotalBudget = 64 << 20;

 private:
  std::vector<ConfigOutput>* outputs_;
  bool active_ = false;
  std::size_t held_ = 0;
  std::size_t bytes_ = 0;
  ConfigOutput current_;
};

}  // namespace orvex_view
