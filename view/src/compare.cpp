/*
 * Compares a baseline report with a new one and gathers the result in one Comparison.
 * compare_reports runs two passes: one matches configuration outputs by target and command and
 * diffs their masked lines, the other matches series by target, source and instance, then their
 * columns by name. Both passes append to the same Comparison, and the column changes are sorted
 * once the series pass has filled them. The maps built over the new run keep the first entry of a
 * repeated key.
 */
#include "compare.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "text.h"

namespace orvex_view {
namespace {

// Takes a plain char, negative values included, where the <cctype> tests below need the cast to
// unsigned char.
bool digit(char c) { return c >= '0' && c <= '9'; }

// Day and month names of a stamp.
bool calendar_word(std::string_view w) {
  // Matching is exact and case-sensitive: Mon is masked, while Monday and MON stay as text.
  static const char* const kWords[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun", "Jan", "Feb", "Mar",
                                       "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const char* k : kWords) {
    if (w == k) return true;
  }
  return false;
}

// The newline between the parts keeps "ab" + "c" apart from "a" + "bc".
std::string key_of(const Series& s) { return s.target + '\n' + s.source + '\n' + s.instance; }

CommandDiff diff_outputs(const ConfigOutput& a, const ConfigOutput& b) {
  CommandDiff d;
  d.target = a.target;
  d.command = a.command;
  // An output flagged over on either side is not diffed; the result then carries just its names
  // and too_large.
  if (a.over || b.over) {
    d.too_large = true;
    return d;
  }
  std::vector<std::string> ka, kb;
  for (const std::string& l : a.lines) ka.push_back(masked_line(l));
  for (const std::string& l : b.lines) kb.push_back(masked_line(l));
  // Lines as multisets: a line that moved is no change, one more copy is.
  std::unordered_map<std::string, long long> count;
  for (const std::string& k : ka) ++count[k];
  for (const std::string& k : kb) --count[k];
  std::unordered_map<std::string, long long> left = count;
  // A surplus is charged to the first baseline lines with that masked text. With vol1 and vol2 in
  // the baseline and vol3 in the new run, the count of vol# is 1, so vol1 is listed as removed and
  // vol2 is not.
  for (std::size_t i = 0; i < ka.size(); ++i) {
    long long& n = left[ka[i]];
    if (n > 0) {
      --n;
      ++d.removed_count;
      d.removed.push_back(a.lines[i]);
    }
  }
  left = count;
  for (std::size_t i = 0; i < kb.size(); ++i) {
    long long& n = left[kb[i]];
    // Below zero means the new run has more copies of the line; counting back up to zero lists
    // exactly that many.
    if (n < 0) {
      ++n;
      ++d.added_count;
      d.added.push_back(b.lines[i]);
    }
  }
  // The same count on unmasked lines. "up 5" against "up 6" gives raw_removed 1 but removed_count
  // 0, so figures_only becomes 1.
  std::unordered_map<std::string, long long> raw;
  for (const std::string& l : a.lines) ++raw[l];
  for (const std::string& l : b.lines) --raw[l];
  long long raw_removed = 0;
  for (const auto& [line, n] : raw) raw_removed += n > 0 ? n : 0;
  d.figures_only = std::max(0LL, raw_removed - d.removed_count);
  return d;
}

template <typename Key>
std::vector<Key> only_in(const std::vector<Key>& a, const std::set<Key>& b) {
  std::vector<Key> out;
  for (const Key& k : a) {
    if (!b.count(k)) out.push_back(k);
  }
  return out;
}

std::set<std::string> names_of(const Report& r) {
  std::set<std::string> out;
  for (const ControllerInfo& c : r.controllers) out.insert(c.name);
  return out;
}

// Looks at the front of each series, so times must ascend within a series. A report without
// samples gives 0, not infinity.
double first_sample(const Report& r) {
  double t = INFINITY;
  for (const Series& s : r.series) {
    if (!s.times.empty()) t = std::min(t, s.times.front());
  }
  return std::isfinite(t) ? t : 0;
}

}  // namespace

std::string masked_line(const std::string& line) {
  std::string out;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (digit(c)) {
      // 12, 3.5, 0x1f, 11:00:02, 2026-12-22: one figure.
      while (i < line.size() && (std::isxdigit(static_cast<unsigned char>(line[i])) || line[i] == 'x' ||
                                 ((line[i] == '.' || line[i] == ':' || line[i] == '-') && i + 1 < line.size() &&
                                  digit(line[i + 1])))) {
        ++i;
      }
      // One mark whatever the length, so 9 and 10 match. Hex letters that follow the digit are
      // swallowed too: 5d becomes #, but 10GB becomes #GB. A dot, colon or dash is taken only
      // before another digit, so "3." becomes "#.".
      out += '#';
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c))) {
      std::size_t b = i;
      while (i < line.size() && std::isalnum(static_cast<unsigned char>(line[i]))) ++i;
      std::string_view w(line.data() + b, i - b);
      if (calendar_word(w)) {
        out += '@';
        continue;
      }
      // Numbered names (vol0, e0a) count as figures too.
      for (std::size_t k = 0; k < w.size(); ++k) {
        if (!digit(w[k])) {
          out += w[k];
        } else if (k == 0 || !digit(w[k - 1])) {
          // Only the first digit of a run adds a mark, so vol9 and vol10 both give vol#.
          out += '#';
        }
      }
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

ColumnStats column_stats(const Series& s, std::size_t column) {
  std::vector<double> v;
  v.reserve(s.rows.size());
  for (Rows::Row row : s.rows) {
    // Short rows and non-finite cells are no samples, so they neither lower the mean nor disturb
    // the sort below.
    if (column < row.size() && std::isfinite(row[column])) v.push_back(row[column]);
  }
  ColumnStats st;
  st.samples = static_cast<long long>(v.size());
  if (v.empty()) return st;
  double sum = 0;
  for (double x : v) sum += x;
  st.mean = sum / static_cast<double>(v.size());
  std::sort(v.begin(), v.end());
  st.max = v.back();
  // Nearest rank.
  std::size_t rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(v.size())));
  // Needs v sorted. Ten values give rank ceil(9.5) = 10, the largest; thirty give ceil(28.5) = 29,
  // index 28.
  st.p95 = v[std::max<std::size_t>(rank, 1) - 1];
  return st;
}

namespace {

std::string config_key(const ConfigOutput& o) { return o.target + '\n' + o.command; }

// One controller's configuration, command by command. base_keys holds the
// commands of the baseline already compared, for every controller so far.
ControllerDiff diff_controller(const std::string& name, const Report& base, const Report& now,
                               const std::map<std::string, const ConfigOutput*>& new_outputs,
                               std::set<std::string>* base_keys) {
  ControllerDiff d;
  d.name = name;
  for (const ConfigOutput& o : base.configs) {
    if (o.controller != name) continue;
    std::string key = config_key(o);
    // A command repeated in the baseline is compared once, at its first appearance.
    if (!base_keys->insert(key).second) continue;
    auto it = new_outputs.find(key);
    if (it == new_outputs.end()) {
      d.only_base.push_back(o.target + ": " + o.command);
      continue;
    }
    CommandDiff cd = diff_outputs(o, *it->second);
    // A command too large to diff is filed under changed, so that it shows up instead of passing
    // as unchanged. One that differs only in figures counts as unchanged, and its figures_only is
    // dropped with cd.
    if (cd.too_large || cd.removed_count || cd.added_count) {
      d.changed.push_back(std::move(cd));
    } else {
      ++d.unchanged;
    }
  }
  std::set<std::string> seen;
  for (const ConfigOutput& o : now.configs) {
    std::string key = config_key(o);
    // base_keys must already hold this controller's baseline commands, so this loop has to follow
    // the one above. seen keeps a repeated command from being listed twice.
    if (o.controller == name && !base_keys->count(key) && seen.insert(key).second) {
      d.only_new.push_back(o.target + ": " + o.command);
    }
  }
  return d;
}

void compare_controllers(const Report& base, const Report& now, Comparison* c) {
  const std::set<std::string> base_names = names_of(base);
  const std::set<std::string> new_names = names_of(now);
  for (const ControllerInfo& ci : base.controllers) {
    if (!new_names.count(ci.name)) c->controllers_only_base.push_back(ci.name);
  }
  for (const ControllerInfo& ci : now.controllers) {
    if (!base_names.count(ci.name)) c->controllers_only_new.push_back(ci.name);
  }
  std::map<std::string, const ConfigOutput*> new_outputs;
  for (const ConfigOutput& o : now.configs) new_outputs.emplace(config_key(o), &o);
  // Shared by the calls below; the key has no controller in it, so a command compared under one
  // controller is not compared again under another.
  std::set<std::string> base_keys;
  for (const ControllerInfo& ci : base.controllers) {
    if (new_names.count(ci.name)) c->controllers.push_back(diff_controller(ci.name, base, now, new_outputs, &base_keys));
  }
}

ColumnChange column_change(const SeriesPair& p, std::size_t base_column, std::size_t new_column) {
  ColumnChange ch;
  ch.series_id = p.base->id;
  ch.column = p.base->columns[base_column].name;
  ch.group = p.base->columns[base_column].group;
  ch.base = column_stats(*p.base, base_column);
  ch.now = column_stats(*p.now, new_column);
  // Dividing by the absolute mean keeps the sign as the direction of the move: from -10 to -5 is
  // +50 percent. Without samples on both sides there is no percentage.
  if (ch.base.samples && ch.now.samples && ch.base.mean != 0) {
    ch.change_percent = (ch.now.mean - ch.base.mean) / std::fabs(ch.base.mean) * 100;
  }
  return ch;
}

// A series in both runs: its columns paired by name, those of one run listed.
SeriesPair pair_series(const Series& s, const Series& other, Comparison* c) {
  SeriesPair p{&s, &other, {}};
  std::map<std::string, std::size_t> new_columns;
  for (std::size_t i = 0; i < other.columns.size(); ++i) new_columns.emplace(other.columns[i].name, i);
  std::set<std::string> base_columns;
  for (std::size_t i = 0; i < s.columns.size(); ++i) {
    base_columns.insert(s.columns[i].name);
    auto col = new_columns.find(s.columns[i].name);
    if (col == new_columns.end()) {
      c->columns_only_base.push_back(s.id + ": " + s.columns[i].name);
      continue;
    }
    p.columns.emplace_back(i, col->second);
    c->columns.push_back(column_change(p, i, col->second));
  }
  for (const Column& col : other.columns) {
    if (!base_columns.count(col.name)) c->columns_only_new.push_back(other.id + ": " + col.name);
  }
  return p;
}

void compare_series(const Report& base, const Report& now, Comparison* c) {
  std::map<std::string, const Series*> new_series;
  for (const Series& s : now.series) new_series.emplace(key_of(s), &s);
  std::set<std::string> base_series;
  for (const Series& s : base.series) {
    // Recorded before the lookup, so the last loop lists just the new run's series whose key the
    // baseline lacks.
    base_series.insert(key_of(s));
    auto it = new_series.find(key_of(s));
    if (it == new_series.end()) {
      c->series_only_base.push_back(s.id);
      continue;
    }
    c->pairs.push_back(pair_series(s, *it->second, c));
  }
  for (const Series& s : now.series) {
    if (!base_series.count(key_of(s))) c->series_only_new.push_back(s.id);
  }
}

// Largest change first; a change from a zero baseline has no percentage
// and comes first when the new run's mean is not zero.
void sort_by_change(std::vector<ColumnChange>* columns) {
  // A column with no baseline samples also has mean 0 and no percentage, so it ranks as infinite
  // when the new mean is not zero. The stable sort below keeps equal sizes in report order.
  auto size = [](const ColumnChange& ch) {
    if (ch.change_percent) return std::fabs(*ch.change_percent);
    return ch.now.mean != 0 ? INFINITY : 0.0;
  };
  std::stable_sort(columns->begin(), columns->end(),
                   [&](const ColumnChange& a, const ColumnChange& b) { return size(a) > size(b); });
}

}  // namespace

// The pairs in the result point at series inside base and now, so both reports must outlive the
// Comparison and keep their series in place.
Comparison compare_reports(const Report& base, const Report& now) {
  Comparison c;
  compare_controllers(base, now, &c);
  compare_series(base, now, &c);
  sort_by_change(&c.columns);
  c.base_origin = first_sample(base);
  c.new_origin = first_sample(now);
  return c;
}

}  // namespace orvex_view
