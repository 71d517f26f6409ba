// The reports' sampled series as metric families for time-series
// databases: one family per sampler column, its name and unit, the labels
// of each series, and its points in increasing time. The export file and
// the pushes are each an output of this one walk.
#pragma once

#include <string>
#include <vector>

#include "report.h"

namespace orvex_view {

struct MetricFamily {
  std::string name;  // orvex_sysstat_cpu_percent; an info family without "_info"
  std::string help;  // the column's own header text
  std::string unit;  // "percent", or empty
  bool info = false; // points of value 1 that describe a run or a controller
};

struct Label {
  std::string name;
  std::string value;
};
using Labels = std::vector<Label>;

class MetricsOutput {
 public:
  virtual ~MetricsOutput() = default;
  virtual void family(const MetricFamily& family) = 0;
  // A series of the family begins; its points follow.
  virtual void series(const MetricFamily& family, const Labels& labels) = 0;
  virtual void point(long long milliseconds, double value) = 0;
  // True once the output cannot take more (a refused push): the walk ends.
  virtual bool stopped() const { return false; }
};

struct MetricsTotals {
  long long families = 0;
  long long series = 0;
  long long points = 0;
};

// Every family in name order, each whole before the next; within one, the
// reports in the order given and their series in report order, one series
// per iteration, its points in increasing time (a later point at the same
// millisecond is left out), values the report has not (NaN) left out.
MetricsTotals write_metrics(const std::vector<const Report*>& reports, MetricsOutput& out);

// The name rules, for the document and the tests.
std::string metric_unit(const std::string& group);
std::string metric_name(const std::string& source, const Column& column);
// Seconds with the milliseconds when there are any: "1798542000.25".
std::string metric_timestamp(long long milliseconds);
// "WINHOST 2026-12-22T11:00:00Z": the host and the run's start.
std::string run_label(const Report& report);

}  // namespace orvex_view
