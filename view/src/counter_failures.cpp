/*
 * Pairs the two lines of a failure message and later strips the columns it concerns. The status
 * from the first line waits in status_ until the path line arrives, and by_path_ then keeps the
 * two together. drop_failed_counters goes from a column's heading to its path through the legend,
 * and from there to the recorded failures, so the messages have to be read before it runs.
 */
#include "counter_failures.h"

#include "text.h"

namespace orvex_view {
namespace {
constexpr std::string_view kReturns = "PdhAddCounter returns ";
constexpr std::string_view kNotValid = "\" is not a valid counter path";
}  // namespace

bool CounterFailures::line(std::string_view l, Problems* problems, const std::string& host) {
  std::string_view t = trim(l);
  if (starts_with(t, kReturns)) {
    const std::string_view returned = trim(t.substr(kReturns.size()));
    status_ = returned.empty() ? std::string("?") : std::string(returned);
    return true;
  }
  if (t.size() > kNotValid.size() + 1 && t[0] == '"' && ends_with(t, kNotValid)) {
    // The size check leaves at least one character between the quotes; kNotValid itself starts
    // with the closing one.
    std::string path(t.substr(1, t.size() - 1 - kNotValid.size()));
    std::string status = status_.empty() ? "?" : status_;
    // Cleared so that pending() turns false and a path line without a status of its own gets "?".
    status_.clear();
    // Each iteration's monitor says it again.
    if (by_path_.emplace(path, status).second) {
      problems->failed.add({host, "system monitor counter " + path,
                            "could not be added (PdhAddCounter returns " + status + "): not a valid counter path"});
    }
    return true;
  }
  return false;
}

bool counter_legend_line(std::string_view line, std::string* heading, std::string* path) {
  std::size_t at = line.find("\t== ");
  if (at == std::string_view::npos) return false;
  *heading = std::string(trim(line.substr(0, at)));
  *path = std::string(trim(line.substr(at + 4)));
  return !heading->empty() && !path->empty();
}

void drop_failed_counters(TableSet* set, const std::map<std::string, std::string>& legend,
                          const CounterFailures& failures, const NotPlotted& np, std::vector<NotPlotted>* dropped) {
  if (legend.empty()) return;
  // Only the first table's columns are reported; the tables after it are stripped without a
  // further entry.
  bool noted = false;
  for (InstanceTable& t : set->tables) {
    std::vector<std::size_t> keep;
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      auto it = legend.find(std::string(trim(t.columns[c].name)));
      if (it == legend.end() || !failures.failed(it->second)) {
        keep.push_back(c);
        continue;
      }
      if (noted) continue;
      NotPlotted n = np;
      n.reason = "column " + it->first + ": its counter " + it->second + " could not be added (PdhAddCounter returns " +
                 failures.status(it->second) + "); it reads 0 in every row, which is no measurement";
      dropped->push_back(std::move(n));
    }
    noted = true;
    if (keep.size() == t.columns.size()) continue;
    std::vector<Column> columns;
    for (std::size_t c : keep) columns.push_back(t.columns[c]);
    t.columns = std::move(columns);
    // The same indices in the same order as for the columns, so value k still belongs to column k.
    // A row must be as wide as the old column list.
    for (std::vector<double>& row : t.rows) {
      std::vector<double> values;
      values.reserve(keep.size());
      for (std::size_t c : keep) values.push_back(row[c]);
      row = std::move(values);
    }
  }
  // A table left without a column is no table.
  std::vector<InstanceTable> kept;
  for (InstanceTable& t : set->tables) {
    if (!t.columns.empty()) kept.push_back(std::move(t));
  }
  set->tables = std::move(kept);
}

}  // namespace orvex_view
