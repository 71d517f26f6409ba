// Pushing the metric families to a running server in bounded pieces:
// VictoriaMetrics' import of the Prometheus text (/api/v1/import/prometheus)
// or InfluxDB 1.x's /write line protocol (precision seconds). A refused or
// failed piece ends the push; only accepted pieces count as sent.
#pragma once

#include <memory>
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

// Pieces are sent by a few threads of their own while the next ones are
// made, each over its own kept connection; at most kInFlight pieces wait or
// travel at once, so memory stays bounded whatever the report's size.
class Push : public MetricsOutput {
 public:
  explicit Push(PushTarget target, std::size_t piece_bytes = kPieceBytes);
  ~Push() override;
  Push(const Push&) = delete;
  Push& operator=(const Push&) = delete;

  void family(const MetricFamily&) override {}
  void series(const MetricFamily& family, const Labels& labels) override;
  void point(long long milliseconds, double value) override;
  bool stopped() const override;
  // Sends what is left and waits for every piece; false when the push failed.
  bool finish();

  // After finish: the first failure, and what the server took.
  std::string error() const;
  long long samples_sent() const;
  long long pieces_sent() const;
  const std::string& url() const { return target_.url; }

  static constexpr std::size_t kPieceBytes = 1 << 20;
  static constexpr long kTimeoutSeconds = 60;
  static constexpr int kSenders = 4;
  static constexpr std::size_t kInFlight = 6;

 private:
  struct Shared;
  void hand_over();

  PushTarget target_;
  std::size_t piece_bytes_;
  std::string head_;   // the series' name and labels, then a blank
  std::string piece_;
  long long in_piece_ = 0;
  std::unique_ptr<Shared> shared_;
};

// InfluxDB's escapes: a measurement's "," and " ", a tag's also "=".
std::string influx_escape(const std::string& text, bool tag);

}  // namespace orvex_view
