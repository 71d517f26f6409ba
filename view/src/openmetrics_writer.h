// The metric families as OpenMetrics text, as Prometheus's backfill
// (promtool tsdb create-blocks-from openmetrics) takes it: LF line ends,
// timestamps in seconds, "# EOF" last.
#pragma once

#include <string>
#include <string_view>

#include "metrics.h"
#include "output_file.h"

namespace orvex_view {

class OpenMetricsText : public MetricsOutput {
 public:
  explicit OpenMetricsText(Sink& out) : out_(out) {}
  void family(const MetricFamily& family) override;
  void series(const MetricFamily& family, const Labels& labels) override;
  void point(long long milliseconds, double value) override;
  // "# EOF": call once every family is written.
  void end();

 private:
  Sink& out_;
  std::string prefix_;  // the sample name and its labels, "name{...} "
};

// A label value or help text under the OpenMetrics escapes (\\, \", \n);
// bytes that are not UTF-8, and other control bytes, become U+FFFD.
std::string openmetrics_escape(std::string_view text);

// name{a="1",b="2"}: the sample name and its labels.
std::string sample_head(const std::string& name, const Labels& labels);

}  // namespace orvex_view
