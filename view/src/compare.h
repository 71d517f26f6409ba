// Two runs side by side: what changed in each controller's configuration,
// and how each sampled column moved between a baseline and a new run.
// Whatever is in only one of the two runs is listed, never dropped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report.h"

namespace orvex_view {

// A line with its times, stamps and figures masked, so that outputs that
// differ only in them compare equal.
std::string masked_line(const std::string& line);

struct CommandDiff {
  std::string target;
  std::string command;
  std::vector<std::string> removed;  // only in the baseline (as printed)
  std::vector<std::string> added;    // only in the new run
  long long removed_count = 0;
  long long added_count = 0;
  long long figures_only = 0;        // lines that differ only where masked
  bool too_large = false;
};

struct ControllerDiff {
  std::string name;
  std::vector<CommandDiff> changed;  // changed commands first, in report order
  long long unchanged = 0;
  std::vector<std::string> only_base;  // "target: command"
  std::vector<std::string> only_new;
};

struct ColumnStats {
  long long samples = 0;
  double mean = 0;
  double p95 = 0;
  double max = 0;
};
ColumnStats column_stats(const Series& series, std::size_t column);

struct ColumnChange {
  std::string series_id;
  std::string column;
  std::string group;
  ColumnStats base;
  ColumnStats now;
  std::optional<double> change_percent;  // of the mean; none when the baseline's is 0
};

// A series in both runs and its columns in both, as indexes into each.
struct SeriesPair {
  const Series* base = nullptr;
  const Series* now = nullptr;
  std::vector<std::pair<std::size_t, std::size_t>> columns;
};

struct Comparison {
  std::vector<ControllerDiff> controllers;  // in both runs
  std::vector<std::string> controllers_only_base;
  std::vector<std::string> controllers_only_new;
  std::vector<SeriesPair> pairs;
  std::vector<std::string> series_only_base;  // ids
  std::vector<std::string> series_only_new;
  std::vector<std::string> columns_only_base;  // "series id: column"
  std::vector<std::string> columns_only_new;
  std::vector<ColumnChange> columns;  // largest change first
  double base_origin = 0;  // each run's first sample, the charts' zero
  double new_origin = 0;
};

Comparison compare_reports(const Report& base, const Report& now);

}  // namespace orvex_view
