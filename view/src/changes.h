// Keeps each prestats command's output until the poststats phase runs the
// same command for the same target in the same iteration, then keeps the
// lines that differ. Outputs are kept within a fixed budget, so that memory
// does not grow with the report.
#pragma once

#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "report.h"
#include "text_lines.h"

namespace orvex_view {

class ChangeTracker {
 public:
  explicit ChangeTracker(Report* report) : report_(report) {}

  // A command section begins; its lines follow through line().
  void begin(const Section& section);
  void line(std::string_view line);
  void end();
  bool active() const { return active_; }

  static constexpr std::size_t kSectionBudget = 1 << 20;
  static constexpr std::size_t kTotalBudget = 64 << 20;
  static constexpr std::size_t kLinesShown = 200;

 private:
  struct Output {
    TextLines lines;
    bool over = false;
  };
  static std::string key(const Section& s);
  void compare(const Section& s, const Output& before, const Output& after);

  Report* report_;
  std::unordered_map<std::string, Output> before_;
  std::size_t held_ = 0;
  bool active_ = false;
  bool after_phase_ = false;
  Section section_;
  Output current_;
};

}  // namespace orvex_view
