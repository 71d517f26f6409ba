/*
 * Turns metric families into OpenMetrics text, appended straight to a Sink. The caller's order
 * shapes the output: a family's header lines, then for each series a fixed prefix, then points
 * that reuse that prefix, and the end marker once at the close. Nothing here checks that order.
 */
#include "openmetrics_writer.h"

#include "json_text.h"

namespace orvex_view {

std::string openmetrics_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up go to the UTF-8 helper, which may take several at once; the loop's own
    // ++i supplies the last step, hence the minus one. A tab passes unchanged.
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else if (u < 0x20 && c != '\t') out += "\xEF\xBF\xBD";
    else if (u >= 0x80) i += append_utf8_or_replacement(out, s, i) - 1;
    else out += c;
  }
  return out;
}

std::string sample_head(const std::string& name, const Labels& labels) {
  std::string head = name;
  head += '{';
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) head += ',';
    head += labels[i].name;
    head += "=\"";
    head += openmetrics_escape(labels[i].value);
    head += '"';
  }
  head += '}';
  return head;
}

void OpenMetricsText::family(const MetricFamily& f) {
  out_ += "# TYPE ";
  out_ += f.name;
  out_ += f.info ? " info\n" : " gauge\n";
  if (!f.unit.empty()) {
    out_ += "# UNIT ";
    out_ += f.name;
    out_ += ' ';
    out_ += f.unit;
    out_ += '\n';
  }
  out_ += "# HELP ";
  out_ += f.name;
  out_ += ' ';
  out_ += openmetrics_escape(f.help);
  out_ += '\n';
}

void OpenMetricsText::series(const MetricFamily& f, const Labels& labels) {
  // Samples of an info family carry the "_info" suffix, while its TYPE and HELP lines keep the
  // bare name.
  prefix_ = sample_head(f.info ? f.name + "_info" : f.name, labels);
  prefix_ += ' ';
}

void OpenMetricsText::point(long long ms, double value) {
  out_ += prefix_;
  out_ += json_number(value);
  out_ += ' ';
  out_ += metric_timestamp(ms);
  out_ += '\n';
}

void OpenMetricsText::end() { out_ += "# EOF\n"; }

}  // namespace orvex_view
