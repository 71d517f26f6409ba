/*
 * Sends metric samples over HTTP as text, in pieces built by the caller's thread and posted by a
 * small pool of senders. A series call fixes the start of its lines, each point adds one line, and
 * a full piece moves into a shared queue where a sender picks it up. One mutex and one condition
 * variable serve both directions: senders wait for work, the caller waits for room. The first
 * failure stops further sending, and finish must run before the totals are final. The helpers
 * ahead of the class check the URL and build the credential header.
 */
#include "push.h"

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "json_text.h"
#include "openmetrics_writer.h"
#include "text.h"

namespace orvex_view {
namespace {

// Three bytes make four digits: "a:b" is 0x613A62, split into 24, 19, 41 and 34, giving "YTpi".
// Missing bytes count as zero bits and their digits become "=", so "a" alone gives "YQ==".
std::string base64(const std::string& in) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < in.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// The file's first line without its line end; false when it cannot be read.
bool first_line(const std::string& path, std::string* line) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  // An empty file leaves the line empty and still returns true; the callers report that case
  // themselves.
  std::getline(f, *line);
  while (!line->empty() && (line->back() == '\r' || line->back() == ' ' || line->back() == '\t')) line->pop_back();
  return true;
}

// An answer's text for one line of a message.
std::string one_line(const std::string& body) {
  std::string out;
  for (char c : body) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  out = std::string(trim(out));
  if (out.size() > 300) out = out.substr(0, 300) + "...";
  return out.empty() ? "(no text)" : out;
}

}  // namespace

std::string push_url(const std::string& given, PushFormat format, std::string* url) {
  const std::string l = lower(given);
  std::size_t scheme = l.rfind("http://", 0) == 0 ? 7 : l.rfind("https://", 0) == 0 ? 8 : 0;
  const char* option = format == PushFormat::kPrometheus ? "--push" : "--push-influx";
  if (scheme == 0) return std::string(option) + " takes an http:// or https:// URL, not " + given;
  const std::size_t path_at = given.find_first_of("/?#", scheme);
  const std::string authority = given.substr(scheme, path_at == std::string::npos ? std::string::npos : path_at - scheme);
  // This message leaves the URL out, and the test comes before the host check, whose message
  // repeats it.
  if (authority.find('@') != std::string::npos) {
    return std::string(option) + ": a credential in the URL would stand on the command line; put it in a file "
                                 "named by --token-file or --login-file";
  }
  if (authority.empty() || authority[0] == ':') return std::string(option) + ": the URL names no host: " + given;
  for (char c : given) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::string(option) + ": a blank or control character in the URL";
  }
  std::string path = path_at == std::string::npos ? "" : given.substr(path_at);
  // The fragment goes first, so that it cannot end up in the query.
  if (path.find('#') != std::string::npos) path.resize(path.find('#'));
  std::string query;
  if (path.find('?') != std::string::npos) {
    query = path.substr(path.find('?') + 1);
    path.resize(path.find('?'));
  }
  if (format == PushFormat::kPrometheus) {
    if (path.empty() || path == "/") path = "/api/v1/import/prometheus";
  } else {
    if (path.empty() || path == "/") path = "/write";
    if (("&" + query).find("&db=") == std::string::npos) {
      return "--push-influx: the URL names no database (http://HOST:8086/write?db=NAME)";
    }
    if (("&" + query).find("&precision=") != std::string::npos) {
      return "--push-influx: the precision is seconds; leave precision= out of the URL";
    }
    query += "&precision=s";
  }
  *url = given.substr(0, scheme) + authority + path + (query.empty() ? "" : "?" + query);
  return "";
}

std::string read_credential(const std::string& token_file, const std::string& login_file, std::string* header) {
  header->clear();
  std::string line;
  // A token file wins when both are named.
  if (!token_file.empty()) {
    if (!first_line(token_file, &line)) return "cannot read the token file " + token_file;
    if (line.empty()) return "the token file " + token_file + " is empty";
    *header = "Bearer " + line;
  } else if (!login_file.empty()) {
    if (!first_line(login_file, &line)) return "cannot read the login file " + login_file;
    if (line.find(':') == std::string::npos || line[0] == ':') {
      return "the login file " + login_file + " does not hold USER:PASSWORD on its first line";
    }
    *header = "Basic " + base64(line);
  }
  // A control character inside the line could break up the HTTP header; line-end characters at its
  // close were already trimmed.
  for (char c : *header) {
    if (static_cast<unsigned char>(c) < 0x20) return "the credential file holds a control character";
  }
  return "";
}

std::string influx_escape(const std::string& text, bool tag) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == ',' || c == ' ' || (tag && c == '=')) {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      // A line end would end the point: it is written as the two characters.
      out += "\\n";
    } else if (u < 0x20 || u == 0x7f) {
      out += "\xEF\xBF\xBD";
    } else if (u >= 0x80) {
      const std::size_t n = utf8_length(text, i);
      // Length 0 means no valid sequence starts here: one byte is replaced and the scan resumes at
      // the next.
      if (n == 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(text, i, n);
        i += n - 1;
      }
    } else {
      out += c;
    }
  }
  // A last backslash would escape what follows it.
  if (!out.empty() && out.back() == '\\') out += '\\';
  return out;
}

void Push::series(const MetricFamily& f, const Labels& labels) {
  const std::string name = f.info ? f.name + "_info" : f.name;
  if (target_.format == PushFormat::kPrometheus) {
    head_ = sample_head(name, labels);
  } else {
    head_ = influx_escape(name, false);
    for (const Label& l : labels) {
      // Line protocol has no empty tag values, so such a label is left out.
      if (l.value.empty()) continue;
      head_ += ',';
      head_ += l.name;
      head_ += '=';
      head_ += influx_escape(l.value, true);
    }
    head_ += " value=";
  }
  if (target_.format == PushFormat::kPrometheus) head_ += ' ';
}

// State shared by the caller's thread and the senders. The mutex m guards everything but two
// members: failed is atomic, so that stopped() can read it for each point without locking, and
// senders is touched only by the owner.
struct Push::Shared {
  struct Piece {
    std::string body;
    long long samples = 0;
  };
  std::mutex m;
  std::condition_variable changed;
  std::deque<Piece> queue;
  std::size_t busy = 0;  // pieces being sent
  bool closed = false;
  std::string error;
  std::atomic<bool> failed{false};
  long long sent = 0;
  long long pieces = 0;
  std::vector<std::thread> senders;
};

Push::Push(PushTarget target, std::size_t piece_bytes)
    : target_(std::move(target)), piece_bytes_(piece_bytes), shared_(new Shared) {
  for (int i = 0; i < kSenders; ++i) {
    // The threads hold this and read target_, so the object must outlive them; they start only in
    // the constructor body, once all members are built.
    shared_->senders.emplace_back([this] {
      Shared& sh = *shared_;
      HttpClient http;
      for (;;) {
        Shared::Piece piece;
        {
          std::unique_lock<std::mutex> l(sh.m);
          sh.changed.wait(l, [&] { return !sh.queue.empty() || sh.closed; });
          // Closing does not end a sender while pieces are queued: it leaves only when the queue
          // is empty.
          if (sh.queue.empty()) return;
          piece = std::move(sh.queue.front());
          sh.queue.pop_front();
          // Counted under the same lock as the removal, so a piece is never missing from
          // queue.size() + busy.
          ++sh.busy;
        }
        std::string why;
        // After a failure, pieces are still taken off the queue but dropped unsent, which lets the
        // senders drain it and end.
        const bool posted = !sh.failed;
        if (posted) {
          HttpPost post;
          post.url = target_.url;
          post.content_type = "text/plain; charset=utf-8";
          post.authorization = target_.authorization;
          post.body = std::move(piece.body);
          post.timeout_seconds = kTimeoutSeconds;
          const HttpAnswer a = http.post(post);
          if (!a.reached) {
            why = "no answer from " + target_.url + ": " + a.error;
          } else if (a.status < 200 || a.status > 299) {
            why = target_.url + " answered " + std::to_string(a.status) + ": " + one_line(a.body);
          }
        }
        std::lock_guard<std::mutex> l(sh.m);
        --sh.busy;
        // After a failure nothing more is sent; a piece already on its way
        // that the server took still counts.
        if (!why.empty()) {
          // Several senders may fail at once; the first to get the lock sets the message.
          if (!sh.failed) sh.error = why;
          sh.failed = true;
        } else if (posted) {
          sh.sent += piece.samples;
          ++sh.pieces;
        }
        sh.changed.notify_all();
      }
    });
  }
}

// Joins the senders before the members they use are destroyed.
Push::~Push() { finish(); }

bool Push::stopped() const { return shared_->failed; }

void Push::hand_over() {
  if (piece_.empty()) return;
  Shared& sh = *shared_;
  std::unique_lock<std::mutex> l(sh.m);
  // With four pieces travelling and two queued, the caller blocks here until one is done. A
  // failure also wakes it, or it could wait for room nobody needs.
  sh.changed.wait(l, [&] { return sh.queue.size() + sh.busy < kInFlight || sh.failed; });
  if (!sh.failed) sh.queue.push_back({std::move(piece_), in_piece_});
  // A moved-from string has no promised content, and after a failure the piece was not moved at
  // all; clearing covers both.
  piece_.clear();
  in_piece_ = 0;
  sh.changed.notify_all();
}

bool Push::finish() {
  Shared& sh = *shared_;
  // No senders means finish has already run, so a repeat call, such as the destructor's, just
  // gives the result again.
  if (sh.senders.empty()) return !sh.failed;
  hand_over();
  {
    std::lock_guard<std::mutex> l(sh.m);
    // Set only after the last piece is queued, so no sender can leave before seeing it.
    sh.closed = true;
  }
  sh.changed.notify_all();
  // Joined without holding the lock, which the senders need in order to end.
  for (std::thread& t : sh.senders) t.join();
  sh.senders.clear();
  return !sh.failed;
}

std::string Push::error() const {
  std::lock_guard<std::mutex> l(shared_->m);
  return shared_->error;
}

long long Push::samples_sent() const {
  std::lock_guard<std::mutex> l(shared_->m);
  return shared_->sent;
}

long long Push::pieces_sent() const {
  std::lock_guard<std::mutex> l(shared_->m);
  return shared_->pieces;
}

void Push::point(long long ms, double value) {
  // Points after a failure are dropped at once, so the caller can run on without piling up text.
  if (stopped()) return;
  piece_ += head_;
  piece_ += json_number(value);
  // Seconds round down below zero as well: -1 ms gives -1, and -1001 ms gives -2, where plain
  // division would give 0 and -1.
  piece_ += ' ';
  // Prometheus text counts milliseconds, InfluxDB here whole seconds.
  piece_ += target_.format == PushFormat::kPrometheus ? std::to_string(ms)
                                                      : std::to_string(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  piece_ += '\n';
  ++in_piece_;
  // Tested only after a whole line, so no sample is split between pieces; a piece may pass the
  // limit by part of its last line.
  if (piece_.size() >= piece_bytes_) hand_over();
}

}  // namespace orvex_view
