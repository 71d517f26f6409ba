// The one seam to HTTP: a POST and its answer. libcurl natively
// (http_client_curl.cpp), WinHTTP in orvex-view.exe (http_client_winhttp.cpp);
// the build chooses the file.
#pragma once

#include <memory>
#include <string>

namespace orvex_view {

struct HttpAnswer {
  bool reached = false;  // an answer came back (whatever its status)
  long status = 0;
  std::string body;      // its first bytes only
  std::string error;     // why there is no answer
};

struct HttpPost {
  std::string url;
  std::string content_type;
  std::string authorization;  // the whole header value, or empty
  std::string body;
  long timeout_seconds = 60;
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Kept connections are reused between calls.
  HttpAnswer post(const HttpPost& request);

  static constexpr std::size_t kAnswerKept = 4096;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace orvex_view
