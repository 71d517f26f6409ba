/*
 * Replaces passwords with asterisks of equal length, so the text keeps its size.
 */
#include "core/masking.h"

#include <algorithm>
#include <vector>

#include "orvex/process_state.h"

namespace orvex {

void mask_pattern_in(std::string& text, const std::string& pattern) {
  // An empty pattern matches everywhere without moving the search on, so the loop would never end.
  if (pattern.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(pattern, at)) != std::string::npos) {
    text.replace(at, pattern.size(), pattern.size(), '*');
    // Steps past the asterisks just written; a pattern of "*" would otherwise match itself
    // forever.
    at += pattern.size();
  }
}

void mask_password(std::string& text) {
  const RunSettings& s = settings();
  std::vector<std::string> patterns = s.secrets;
  patterns.push_back(s.mask_pattern);
  // Longest first, so that a password inside another is not left half shown.
  std::stable_sort(patterns.begin(), patterns.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& p : patterns) mask_pattern_in(text, p);
}

std::string masked(const std::string& text) {
  std::string copy = text;
  mask_password(copy);
  return copy;
}

}  // namespace orvex
