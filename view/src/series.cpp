/*
 * Helpers for presenting a series: one sorts its columns into chart groups, the other turns text
 * into a usable file name.
 */
#include "series.h"

#include <cctype>

namespace orvex_view {

std::vector<ColumnGroup> column_groups(const Series& series) {
  std::vector<ColumnGroup> groups;
  for (std::size_t i = 0; i < series.columns.size(); ++i) {
    const std::string& g = series.columns[i].group;
    ColumnGroup* found = nullptr;
    for (ColumnGroup& cg : groups) {
      if (cg.group == g) found = &cg;
    }
    if (!found) {
      groups.push_back({g, {}});
      // Taken after the push_back, which may move the elements and leave older pointers dangling.
      found = &groups.back();
    }
    found->columns.push_back(i);
  }
  return groups;
}

namespace {

// A name Windows opens as a device whatever its extension: CON, NUL, COM1...
bool device_name(const std::string& name) {
  // Only the part before the first dot counts, so "nul.csv" is a device name too.
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         std::isdigit(static_cast<unsigned char>(stem[3]));
}

}  // namespace

// A run of other characters becomes one "_", so "filer1:[TL]:tv1" gives "filer1_TL_tv1". Different
// texts can give the same name: "a:b" and "a/b" both become "a_b".
std::string file_safe(const std::string& text) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    bool keep = std::isalnum(u) || c == '-' || c == '_' || c == '.';
    if (keep) {
      out += c;
    } else if (out.empty() || out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  while (!out.empty() && (out.front() == '_' || out.front() == '.')) out.erase(out.begin());
  if (out.empty()) return "series";
  // The prefix changes the stem, so "nul.csv" becomes "series_nul.csv".
  return device_name(out) ? "series_" + out : out;
}

}  // namespace orvex_view
