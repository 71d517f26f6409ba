/*
 * Turns the names from the command line into a flat list of report files, and splits a name into
 * folder and stem. Expansion tries each name as "-", then as a folder, then as a pattern in its
 * last component; a name that is none of these passes through as given. Folders and patterns share
 * one path: list, match, sort, append. The windows flag goes down to each helper and decides
 * separators and letter case.
 */
#include "report_names.h"

#include <algorithm>

#include "text.h"

namespace orvex_view {
namespace {

char folded(char c, bool ignore_case) {
  return ignore_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_separator(char c, bool windows) { return c == '/' || (windows && (c == '\\' || c == ':')); }

// Where the last component of a name begins.
std::size_t last_component(const std::string& name, bool windows) {
  // i stands one past the separator, so "a/b" gives 2 and "a/" gives 2 as well, its size: the last
  // component is then empty.
  for (std::size_t i = name.size(); i > 0; --i) {
    if (is_separator(name[i - 1], windows)) return i;
  }
  return 0;
}

// The regular files of a folder whose names fit the pattern, each with the
// folder's text before it, in name order.
bool matching_files(const std::string& folder, std::string_view pattern, bool windows,
                    std::vector<std::string>* out) {
  // Only the listing gets "."; the results keep the empty prefix, so "*.out" yields "run.out" and
  // not "./run.out".
  std::optional<std::vector<FolderEntry>> entries = list_folder(folder.empty() ? "." : folder);
  if (!entries) return false;
  std::vector<std::string> names;
  for (const FolderEntry& e : *entries) {
    if (!e.folder && wildcard_match(pattern, e.name, windows)) names.push_back(e.name);
  }
  std::sort(names.begin(), names.end(), [windows](const std::string& a, const std::string& b) {
    return windows ? lower(a) < lower(b) : a < b;
  });
  for (const std::string& n : names) out->push_back(folder + n);
  return true;
}

}  // namespace

NameParts name_parts(const std::string& name, bool windows) {
  const std::size_t at = last_component(name, windows);
  NameParts parts;
  parts.folder = name.substr(0, at);
  // One separator goes, unless it is the root ("/", "C:\\") or a drive's "C:".
  const bool drive = windows && at == 2 && name[1] == ':';
  // Without its separator "C:\" would turn into "C:", which means the current folder of that
  // drive.
  const bool root = at == 1 || (windows && at == 3 && name[1] == ':');
  if (!parts.folder.empty() && !drive && !root) parts.folder.pop_back();
  const std::string last = name.substr(at);
  const std::size_t dot = last.rfind('.');
  // "run.1.out" gives "run.1", and ".out" stays whole. ".." needs its own test, since its last dot
  // is at 1 and would leave ".".
  parts.stem = dot == std::string::npos || dot == 0 || last == ".." ? last : last.substr(0, dot);
  return parts;
}

bool wildcard_match(std::string_view pattern, std::string_view name, bool ignore_case) {
  // The last * seen and where the name stood then: one step back suffices.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    // Tested before the literal case, or a * in the name would use up the pattern's * as a plain
    // character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || folded(pattern[p], ignore_case) == folded(name[n], ignore_case))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // The last * takes one more character and the rest is tried again. For "*.out" on
      // "a.out.out" the first ".out" ends too early, so the * grows until the second one fits.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The caller's list is replaced only at the end, so a problem leaves it as it was. A file reached
// by two names is listed twice.
std::string expand_report_names(std::vector<std::string>* names, bool windows) {
  std::vector<std::string> out;
  for (const std::string& name : *names) {
    if (name == "-") {
      out.push_back(name);
      continue;
    }
    if (is_folder(name)) {
      const bool ends_in_separator = is_separator(name.back(), windows);
      const std::string folder = ends_in_separator ? name : name + (windows ? "\\" : "/");
      std::size_t before = out.size();
      if (!matching_files(folder, "*.out", windows, &out)) return "cannot read the folder " + name;
      if (out.size() == before) return "no report (*.out) in the folder " + name;
      continue;
    }
    const std::size_t at = last_component(name, windows);
    const std::string_view last = std::string_view(name).substr(at);
    const bool pattern = last.find_first_of("*?") != std::string_view::npos && (windows || !path_exists(name));
    if (!pattern) {
      out.push_back(name);
      continue;
    }
    std::size_t before = out.size();
    if (!matching_files(name.substr(0, at), last, windows, &out) || out.size() == before) {
      return "no report matches " + name;
    }
  }
  *names = std::move(out);
  return "";
}

}  // namespace orvex_view
