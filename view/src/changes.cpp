/*
 * Collects the output of one command at a time and compares the poststats output with the prestats
 * output kept under the same key. The calls come as begin(), line() for each line, then end(),
 * which either stores the output or compares it and drops the stored one. held_ is the number of
 * bytes stored in before_ and must change with every insertion and removal, because line() derives
 * its budget from it.
 */
#include "changes.h"

#include <unordered_map>

#include "text.h"

namespace orvex_view {

std::string ChangeTracker::key(const Section& s) {
  return std::to_string(s.iteration) + '\n' + s.target + '\n' + s.command;
}

void ChangeTracker::begin(const Section& s) {
  end();
  // The phases' date lines differ by design.
  if (s.command == "date") return;
  if (s.phase == Phase::kPrestats) {
    active_ = true;
    after_phase_ = false;
  } else if (s.phase == Phase::kPoststats && before_.count(key(s))) {
    active_ = true;
    after_phase_ = true;
  } else {
    // Without a stored prestats output there is nothing to compare with, so the lines are not
    // collected.
    return;
  }
  section_ = s;
  current_ = Output{};
}

void ChangeTracker::line(std::string_view l) {
  if (!active_ || current_.over) return;
  // The timing lines differ every time; they are not the command's output.
  if (starts_with(l, "EXE-TIME of: ") || starts_with(l, "ORVEX_EPOCH: ")) return;
  std::size_t budget = after_phase_ ? kSectionBudget : std::min(kSectionBudget, kTotalBudget - held_);
  if (current_.lines.bytes() + l.size() > budget || held_ >= kTotalBudget) {
    // Part of an output would show false differences, so all of it is dropped and compare() only
    // counts the command.
    current_.over = true;
    current_.lines.clear();
    return;
  }
  current_.lines.add(l);
}

void ChangeTracker::end() {
  if (!active_) return;
  active_ = false;
  while (!current_.lines.empty() && trim(current_.lines.back()).empty()) current_.lines.pop_back();
  std::string k = key(section_);
  if (!after_phase_) {
    // When prestats runs a command twice the later output replaces the earlier one, whose bytes
    // are given back first.
    auto old = before_.find(k);
    if (old != before_.end()) {
      held_ -= old->second.lines.bytes();
      before_.erase(old);
    }
    held_ += current_.lines.bytes();
    before_[k] = std::move(current_);
    return;
  }
  auto it = before_.find(k);
  if (it == before_.end()) return;
  // Must run before the erase below, because it works on views into the stored lines.
  compare(section_, it->second, current_);
  held_ -= it->second.lines.bytes();
  before_.erase(it);
}

void ChangeTracker::compare(const Section& s, const Output& before, const Output& after) {
  if (before.over || after.over) {
    ++report_->commands_not_compared;
    return;
  }
  ++report_->commands_compared;
  // Lines as a multiset: a line that moved is no change, one more copy is.
  std::vector<std::string_view> old_lines = before.lines.views();
  std::vector<std::string_view> new_lines = after.lines.views();
  // Copies before minus copies after. Before "a, a, b" and after "a, b, c" give a = 1, b = 0, c =
  // -1: one "a" removed and one "c" added.
  std::unordered_map<std::string_view, long long> count;
  for (std::string_view l : old_lines) ++count[l];
  for (std::string_view l : new_lines) --count[l];
  Change c;
  c.target = s.target;
  c.command = s.command;
  c.iteration = s.iteration;
  std::unordered_map<std::string_view, long long> left = count;
  for (std::string_view l : old_lines) {
    auto f = left.find(l);
    if (f->second > 0) {
      --f->second;
      ++c.removed_count;
      if (c.removed.size() < kLinesShown) c.removed.emplace_back(l);
    }
  }
  left = count;
  for (std::string_view l : new_lines) {
    auto f = left.find(l);
    if (f->second < 0) {
      ++f->second;
      ++c.added_count;
      if (c.added.size() < kLinesShown) c.added.emplace_back(l);
    }
  }
  if (c.removed_count + c.added_count > 0) report_->changes.push_back(std::move(c));
}

}  // namespace orvex_view
