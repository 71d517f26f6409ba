#include "table_parser.h"

#include <cmath>
#include <map>

#include "text.h"

namespace orvex_view {
namespace {

// One cell of a line: a figure (with its unit) or a word.
struct Cell {
  std::string_view text;
  // Character positions in the line, or in a tabbed line the field number and the one after it.
  std::size_t begin = 0;
  std::size_t end = 0;
  bool figure = false;
  bool offset = false;  // "10s", "0 s": seconds after the start
  double value = 0;
  std::string unit;
};

struct Shape {
  std::vector<Cell> cells;
  // Offsets and empty cells are left out of both counts.
  int figures = 0;
  int words = 0;
  bool tabs = false;
};

Shape shape_of(std::string_view line) {
  Shape s;
  s.tabs = line.find('\t') != std::string_view::npos;
  if (s.tabs) {
    std::size_t pos = 0;
    for (std::string_view f : tab_fields(line)) {
      Cell c;
      c.text = f;
      c.begin = pos;
      c.end = pos + 1;
      s.cells.push_back(c);
      ++pos;
    }
  } else {
    for (const Token& t : tokens(line)) {
      Cell c;
      c.text = t.text;
      c.begin = t.begin;
      c.end = t.end;
      s.cells.push_back(c);
    }
  }
  for (std::size_t i = 0; i < s.cells.size(); ++i) {
    Cell& c = s.cells[i];
    std::string unit;
    std::optional<double> v = parse_figure(c.text, &unit);
    if (!v) continue;
    c.figure = true;
    c.value = *v;
    c.unit = unit;
    // "10s" as one word.
    if (unit == "s") c.offset = true;
  }
  // "0 s" as two words: a whole number followed by "s".
  if (!s.tabs) {
    // Only the first two cells may hold the number, so an "s" further along is left as a word.
    for (std::size_t i = 0; i + 1 < s.cells.size() && i < 2; ++i) {
      if (s.cells[i].figure && s.cells[i].unit.empty() && s.cells[i + 1].text == "s") {
        s.cells[i].offset = true;
        // Dropping the "s" leaves one cell for the offset, so "0 s 48%" has two cells, the same as
        // "0s 48%".
        s.cells.erase(s.cells.begin() + static_cast<long>(i) + 1);
        break;
      }
    }
  }
  if (s.tabs) {
    for (Cell& c : s.cells) {
      if (c.figure || c.text.empty()) continue;
      // A tab field "0 s" does not parse as one figure; look again.
      std::vector<Token> w = tokens(c.text);
      if (w.size() == 2 && w[1].text == "s") {
        std::optional<double> v = parse_figure(w[0].text);
        if (v) {
          c.figure = true;
          c.offset = true;
          c.value = *v;
        }
      }
    }
  }
  for (const Cell& c : s.cells) {
    if (c.offset) continue;
    if (c.figure) ++s.figures;
    else if (!c.text.empty()) ++s.words;
  }
  return s;
}

// Figures must outnumber words: "/vol/a 10 20" is data with two against one, while "disk 7" is not
// with one each.
bool is_data(const Shape& s) { return s.figures > 0 && s.figures > s.words; }

// What the values are counted in, from the name alone.
std::string group_from_name(const std::string& name) {
  std::string n = lower(trim(name));
  if (starts_with(n, "%") || ends_with(n, "%")) return "%";
  // The longer endings are tried first, since "kb/s" also ends with "/s".
  if (ends_with(n, "kb/s")) return "kB/s";
  if (ends_with(n, "mb/s")) return "MB/s";
  if (ends_with(n, "/s")) return "/s";
  return "value";
}

std::string group_from_unit(const std::string& unit) {
  if (unit == "%") return "%";
  return unit;
}

bool skip_line(std::string_view t) {
  return t.empty() || contains(t, "\t== ") || contains(t, " == ");
}

bool ends_table(std::string_view t) { return t == "--" || starts_with(t, "Summary Statistics"); }

// The lines of the table, up to its end (returned as the index of the line
// that ends it), without the blank and decoration lines.
std::vector<std::string_view> table_lines(const std::vector<std::string_view>& lines, std::size_t* end) {
  std::vector<std::string_view> kept;
  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    std::string_view t = trim(lines[i]);
    if (ends_table(t)) break;
    if (!skip_line(t)) kept.push_back(lines[i]);
  }
  *end = i;
  return kept;
}

// The first row of numbers and the shapes of the two lines above it: only
// the rows that head the table are shaped here; the rest are read one by
// one, so that a long file costs its figures and not its cells.
struct TableHead {
  std::size_t first = 0;  // == the lines' count when there is no row of numbers
  Shape shapes[3];        // first - 2, first - 1, first

  const Shape& at(std::size_t i) const { return shapes[2 - (first - i)]; }
};

TableHead find_head(const std::vector<std::string_view>& kept) {
  TableHead head;
  head.first = kept.size();
  for (std::size_t i = 0; i < kept.size() && head.first == kept.size(); ++i) {
    Shape s = shape_of(kept[i]);
    bool data = is_data(s);
    head.shapes[0] = std::move(head.shapes[1]);
    head.shapes[1] = std::move(head.shapes[2]);
    head.shapes[2] = std::move(s);
    if (data) head.first = i;
  }
  return head;
}

// Indexes of the header rows into the kept lines, top first: the line above
// the first row of numbers, and the one above that when it is text too.
std::vector<std::size_t> header_rows(const TableHead& head) {
  std::vector<std::size_t> header;
  if (head.first >= 2 && !is_data(head.at(head.first - 2))) header.push_back(head.first - 2);
  if (head.first >= 1) header.push_back(head.first - 1);
  return header;
}

// A header row's words per cell of the first data row.
std::vector<std::string> words_over_cells(const Shape& header, const Shape& row0) {
  const std::size_t cells = row0.cells.size();
  std::vector<std::string> words(cells);
  if (row0.tabs) {
    for (std::size_t i = 0; i < header.cells.size() && i < cells; ++i) words[i] = std::string(header.cells[i].text);
    return words;
  }
  std::vector<const Cell*> named;
  for (const Cell& c : header.cells) {
    if (!c.text.empty()) named.push_back(&c);
  }
  std::size_t value_cells = 0;
  for (const Cell& c : row0.cells) value_cells += c.offset ? 0 : 1;
  if (named.size() == value_cells) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < cells; ++i) {
      if (!row0.cells[i].offset) words[i] = std::string(named[k++]->text);
    }
    return words;
  }
  // Names spread over several words: each word belongs to the first cell
  // that ends at or after it (headings and figures align at the right).
  for (const Cell* w : named) {
    std::size_t target = cells - 1;
    for (std::size_t i = 0; i < cells; ++i) {
      if (row0.cells[i].end >= w->end) {
        target = i;
        break;
      }
    }
    std::string& slot = words[target];
    if (!slot.empty()) slot += ' ';
    slot += std::string(w->text);
  }
  return words;
}

// The columns of the table: one per figure of the first data row, named by
// the header words above it. value_index maps each cell to its column (npos
// for the offset and the instance words).
std::vector<Column> value_columns(const Shape& row0, const std::vector<std::vector<std::string>>& words,
                                  std::vector<std::size_t>* value_index) {
  std::vector<Column> columns;
  for (std::size_t i = 0; i < row0.cells.size(); ++i) {
    const Cell& c = row0.cells[i];
    if (!c.figure || c.offset) {
      value_index->push_back(std::string::npos);
      continue;
    }
    std::string name;
    for (const std::vector<std::string>& row : words) {
      if (row[i].empty()) continue;
      if (!name.empty()) name += ' ';
      name += row[i];
    }
    if (name.empty()) name = "column " + std::to_string(columns.size() + 1);
    std::string group;
    if (!c.unit.empty()) group = group_from_unit(c.unit);
    else if (words.size() == 2 && !words[1][i].empty()) group = words[1][i];
    else group = group_from_name(name);
    value_index->push_back(columns.size());
    columns.push_back({name, group});
  }
  return columns;
}

// The first row's layout, which every row of the table must fit.
struct Layout {
  std::size_t cells = 0;
  std::vector<std::size_t> value_index;  // cell -> column, or npos
  std::vector<Column> columns;
};

// The rows of numbers from the first on, each into the table of its
// instance (the words among its figures).
void read_rows(const std::vector<std::string_view>& kept, std::size_t first, const Shape& row0, const Layout& layout,
               TableSet* set) {
  std::map<std::string, std::size_t> by_instance;
  std::size_t last_table = 0;
  for (std::size_t r = first; r < kept.size(); ++r) {
    const Shape s = r == first ? row0 : shape_of(kept[r]);
    if (!is_data(s)) continue;  // repeated headers and other text
    if (s.cells.size() != layout.cells) {
      ++set->skipped_rows;
      continue;
    }
    std::vector<double> values(layout.columns.size(), NAN);
    std::optional<double> offset;
    std::string instance;
    bool fits = true;
    for (std::size_t i = 0; i < layout.cells; ++i) {
      const Cell& c = s.cells[i];
      if (layout.value_index[i] != std::string::npos) {
        if (!c.figure) fits = false;
        else values[layout.value_index[i]] = c.value;
      } else if (c.offset) {
        offset = c.value;
      } else if (!c.text.empty()) {
        if (!instance.empty()) instance += ' ';
        instance += std::string(c.text);
      }
    }
    if (!fits) {
      ++set->skipped_rows;
      continue;
    }
    std::size_t t = last_table;
    if (t >= set->tables.size() || set->tables[t].instance != instance) {
      auto it = by_instance.find(instance);
      if (it == by_instance.end()) {
        it = by_instance.emplace(instance, set->tables.size()).first;
        set->tables.push_back({instance, layout.columns, {}, {}, {}});
      }
      t = it->second;
    }
    last_table = t;
    set->tables[t].rows.push_back(std::move(values));
    set->tables[t].offsets.push_back(offset);
  }
}

// The summary after the table: a label, then a figure in each value cell.
void read_summary(const std::vector<std::string_view>& lines, std::size_t end, const Layout& layout,
                  InstanceTable* table) {
  for (std::size_t i = end; i < lines.size(); ++i) {
    std::string_view t = trim(lines[i]);
    if (!starts_with(t, "Min") && !starts_with(t, "Avg") && !starts_with(t, "Max")) continue;
    const Shape s = shape_of(lines[i]);
    if (s.cells.size() != layout.cells + 1 || s.cells[0].figure) continue;
    std::vector<double> values(layout.columns.size(), NAN);
    bool fits = true;
    for (std::size_t k = 0; k < layout.cells; ++k) {
      if (layout.value_index[k] == std::string::npos) continue;
      if (!s.cells[k + 1].figure) fits = false;
      else values[layout.value_index[k]] = s.cells[k + 1].value;
    }
    if (fits) table->summary.emplace_back(std::string(s.cells[0].text), std::move(values));
  }
}

}  // namespace

TableSet parse_table(const std::vector<std::string_view>& lines) {
  TableSet set;
  std::size_t end = 0;
  const std::vector<std::string_view> kept = table_lines(lines, &end);
  const TableHead head = find_head(kept);
  if (head.first == kept.size()) {
    set.problem = kept.empty() ? "empty: no lines between its stamps"
                               : "no rows of numbers (" + std::to_string(kept.size()) + " lines of text)";
    return set;
  }
  const std::vector<std::size_t> header = header_rows(head);
  if (header.empty()) {
    set.problem = "rows of numbers without a header row of names";
    return set;
  }
  const Shape& row0 = head.at(head.first);
  std::vector<std::vector<std::string>> words;
  for (std::size_t h : header) words.push_back(words_over_cells(head.at(h), row0));
  Layout layout;
  layout.cells = row0.cells.size();
  layout.columns = value_columns(row0, words, &layout.value_index);
  read_rows(kept, head.first, row0, layout, &set);
  if (set.tables.size() == 1 && set.tables[0].instance.empty()) read_summary(lines, end, layout, &set.tables[0]);
  return set;
}

namespace {

struct CounterLine {
  std::string_view instance;
  std::string_view counter;
  double value = 0;
  std::string unit;
};

// The first two colons end the instance and the last one starts the value, so a counter name may
// hold colons itself. "volume:vol0:read_ops:12/s" gives instance "volume:vol0", counter
// "read_ops", value 12 and unit "/s"; fewer than three colons give nothing.
std::optional<CounterLine> counter_line(std::string_view line) {
  std::string_view t = trim(line);
  std::size_t a = t.find(':');
  if (a == std::string_view::npos) return std::nullopt;
  std::size_t b = t.find(':', a + 1);
  std::size_t last = t.rfind(':');
  if (b == std::string_view::npos || last <= b) return std::nullopt;
  std::string unit;
  std::optional<double> v = parse_figure(trim(t.substr(last + 1)), &unit);
  if (!v) return std::nullopt;
  return CounterLine{t.substr(0, b), t.substr(b + 1, last - b - 1), *v, std::move(unit)};
}

}  // namespace

bool looks_like_counter_lines(const std::vector<std::string_view>& lines) {
  std::size_t text = 0;
  std::size_t counters = 0;
  for (std::string_view l : lines) {
    if (trim(l).empty()) continue;
    ++text;
    if (counter_line(l)) ++counters;
  }
  // More than half: 3 of 5 lines qualify, 2 of 4 do not.
  return counters > 0 && counters * 2 > text;
}

TableSet parse_counter_lines(const std::vector<std::string_view>& lines) {
  TableSet set;
  struct Instance {
    std::size_t table = 0;
    std::map<std::string, std::size_t, std::less<>> column;
    std::vector<bool> seen;  // counters of the sample being read
    std::size_t next = 0;    // the column expected next: samples repeat in order
  };
  std::map<std::string, Instance, std::less<>> instances;
  Instance* current = nullptr;
  std::string current_name;
  for (std::string_view l : lines) {
    std::optional<CounterLine> c = counter_line(l);
    if (!c) continue;
    if (!current || c->instance != current_name) {
      auto it = instances.find(c->instance);
      if (it == instances.end()) {
        it = instances.emplace(std::string(c->instance), Instance{}).first;
        it->second.table = set.tables.size();
        set.tables.push_back({std::string(c->instance), {}, {}, {}, {}});
      }
      current = &it->second;
      current_name = std::string(c->instance);
    }
    InstanceTable& table = set.tables[current->table];
    std::size_t col = current->next;
    if (col >= table.columns.size() || table.columns[col].name != c->counter) {
      auto found = current->column.find(c->counter);
      if (found == current->column.end()) {
        col = table.columns.size();
        current->column.emplace(std::string(c->counter), col);
        table.columns.push_back({std::string(c->counter), c->unit.empty() ? "count" : c->unit});
        for (auto& row : table.rows) row.push_back(NAN);
        current->seen.push_back(false);
      } else {
        col = found->second;
      }
    }
    // A sample ends when one of its counters comes round again.
    if (table.rows.empty() || current->seen[col]) {
      table.rows.emplace_back(table.columns.size(), NAN);
      table.offsets.emplace_back();
      std::fill(current->seen.begin(), current->seen.end(), false);
    }
    table.rows.back()[col] = c->value;
    current->seen[col] = true;
    current->next = col + 1;
  }
  if (set.tables.empty()) set.problem = "no counter lines";
  return set;
}

TableSet parse_sampler_output(const std::vector<std::string_view>& lines) {
  if (looks_like_counter_lines(lines)) return parse_counter_lines(lines);
  return parse_table(lines);
}

}  // namespace orvex_view
