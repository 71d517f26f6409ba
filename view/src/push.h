// Pushing the metric families to a running server in bounded pieces:
// VictoriaMetrics' import of the Prometheus text (/api/v1/import/prometheus)
// or InfluxDB 1.x's /write line protocol (precision seconds). A refused or
// failed piece ends the push; only accepted pieces count as sent.
#pragma once

#include <string>

#include "http_client.h"
#include "metrics.h"

namespace orvex_view {

enum class PushFormat { kPrometheus, kInflux };

struct PushTarget {
  PushFormat format = PushFormat::kPrometheus;
  std::string url;            // where the pieces go, path and query made whole
  std::string authorization;  // the header's value, or empty
};

// The URL a piece goes to, from the one given: VictoriaMetrics' import path
// when it has none, InfluxDB's /write with precision=s; an error when it is
// not http(s), names no host, or holds a credential.
std::string push_url(const std::string& given, PushFormat format, std::string* url);

// The Authorization header from --token-file (a bearer token) or
// --login-file (USER:PASSWORD); empty with none. Error text never holds
// the credential.
std::string read_credential(const std::string& token_file, const std::string& login_file, std::string* header);

class Push : public MetricsOutput {
 public:
  Push(HttpClient& http, PushTarget target, std::size_t piece_bytes = kPieceBytes)
      : http_(http), target_(std::move(target)), piece_bytes_(piece_bytes) {}
  void family(const MetricFamily&) override {}
  void series(const MetricFamily& family, const Labels& labels) override;
  void point(long long milliseconds, double value) override;
  bool stopped() const override { return !error_.empty(); }
  // Sends what is left; false when the push failed.
  bool finish();

  const std::string& error() const { return error_; }
  long long samples_sent() const { return sent_; }
  long long pieces_sent() const { return pieces_; }
  const std::string& url() const { return target_.url; }

  static constexpr std::size_t kPieceBytes = 1 << 20;
  static constexpr long kTimeoutSeconds = 60;

 private:
  void send();

  HttpClient& http_;
  PushTarget target_;
  std::size_t piece_bytes_;
  std::string head_;   // the series' name and labels, then a blank
  std::string piece_;
  long long in_piece_ = 0;
  long long sent_ = 0;
  long long pieces_ = 0;
  std::string error_;
};

// InfluxDB's escapes: a measurement's "," and " ", a tag's also "=".
std::string influx_escape(const std::string& text, bool tag);

}  // namespace orvex_view
