/*
 * Buffers the lines of one accepted section at a time between begin and end, then moves the
 * finished output to the caller's list. A section that passes either budget is still handed on,
 * marked over and without lines.
 */
#include "config_outputs.h"

#include "banner.h"
#include "text.h"

namespace orvex_view {

void ConfigKeeper::begin(const Section& s, const std::string& host) {
  end();
  if (s.kind != "CONFIG" || s.phase != Phase::kPrestats || s.iteration != 1 || s.target == host) return;
  active_ = true;
  bytes_ = 0;
  current_ = ConfigOutput{};
  current_.controller = controller_of(s.target);
  current_.target = s.target;
  current_.command = s.command;
}

void ConfigKeeper::line(std::string_view l) {
  if (!active_ || current_.over) return;
  if (starts_with(l, "EXE-TIME of: ") || starts_with(l, "ORVEX_EPOCH: ")) return;
  if (bytes_ + l.size() > kSectionBudget || held_ + l.size() > kTotalBudget) {
    current_.over = true;
    // Gives this section's share back to the running total, so that later sections can use it.
    held_ -= bytes_;
    bytes_ = 0;
    current_.lines.clear();
    return;
  }
  bytes_ += l.size();
  held_ += l.size();
  current_.lines.emplace_back(l);
}

void ConfigKeeper::end() {
  if (!active_) return;
  active_ = false;
  while (!current_.lines.empty() && trim(current_.lines.back()).empty()) current_.lines.pop_back();
  outputs_->push_back(std::move(current_));
}

}  // namespace orvex_view
