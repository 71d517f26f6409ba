// HTTP through libcurl: the native build.
#include <curl/curl.h>

#include <algorithm>

#include "http_client.h"

namespace orvex_view {

// Holds the single easy handle that every post reuses; it stays null when libcurl could not start,
// which post reports as an error.
struct HttpClient::State {
  CURL* curl = nullptr;
};

namespace {

// Returns the full byte count even for bytes it drops, because libcurl aborts the transfer on a
// shorter count. With 4000 bytes kept and 1000 arriving, 96 are appended and 1000 returned.
std::size_t keep_answer(char* data, std::size_t size, std::size_t count, void* user) {
  std::string* body = static_cast<std::string*>(user);
  const std::size_t n = size * count;
  if (body->size() < HttpClient::kAnswerKept) body->append(data, std::min(n, HttpClient::kAnswerKept - body->size()));
  return n;
}

}  // namespace

HttpClient::HttpClient() : state_(new State) {
  // A function static, so the global setup runs once however many clients are made.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (ready) state_->curl = curl_easy_init();
}

HttpClient::~HttpClient() {
  if (state_->curl) curl_easy_cleanup(state_->curl);
}

HttpAnswer HttpClient::post(const HttpPost& r) {
  HttpAnswer a;
  CURL* c = state_->curl;
  if (!c) {
    a.error = "libcurl could not start";
    return a;
  }
  // Clears the previous call's options, whose pointers led to that call's locals, but keeps live
  // connections open.
  curl_easy_reset(c);
  char message[CURL_ERROR_SIZE] = "";
  curl_slist* headers = nullptr;
  const std::string type = "Content-Type: " + r.content_type;
  headers = curl_slist_append(headers, type.c_str());
  std::string auth;
  if (!r.authorization.empty()) {
    auth = "Authorization: " + r.authorization;
    headers = curl_slist_append(headers, auth.c_str());
  }
  // No "Expect: 100-continue" pause before each piece.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // libcurl does not copy the body, so it must outlive the perform call; the explicit size below
  // lets it contain zero bytes.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, r.timeout_seconds);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, std::min(r.timeout_seconds, 10L));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep_answer);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
  const CURLcode done = curl_easy_perform(c);
  curl_slist_free_all(headers);
  if (done != CURLE_OK) {
    // The buffer stays empty for some errors, hence the generic text. The answer's body may
    // already hold part of a reply here.
    a.error = message[0] ? message : curl_easy_strerror(done);
    return a;
  }
  // A 404 or 500 also gets here, as no option turns HTTP error statuses into failures.
  a.reached = true;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  return a;
}

}  // namespace orvex_view
