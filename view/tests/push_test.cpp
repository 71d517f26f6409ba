// --push and --push-influx against the real servers (VictoriaMetrics and
// InfluxDB 1.x from Debian's packages), and the ways a push fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "metrics_fixtures.h"
#include "push.h"
#include "tsdb_servers.h"
#include "viewer.h"

namespace orvex_view {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tsdb_test::TempFolder;
namespace fs = std::filesystem;

const char* const kRows = " CPU   NFS   Disk\n 40%   1000  12\n 50%   1100  13\n";

// Two runs of one host an hour apart.
const std::string kRunA =
    report_of("H", "c1", "sysstat.out", "Tue Dec 22 11:00:00 GMT 2026", kRows, "Tue Dec 22 11:00:02 GMT 2026");
const std::string kRunB =
    report_of("H", "c1", "sysstat.out", "Tue Dec 22 12:00:00 GMT 2026", kRows, "Tue Dec 22 12:00:02 GMT 2026");
const char* const kLabelA = "H 2026-12-22T11:00:01Z";
const char* const kLabelB = "H 2026-12-22T12:00:01Z";

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

int view(const std::vector<std::string>& args, std::string* err) {
  std::FILE* out = std::tmpfile();
  std::FILE* e = std::tmpfile();
  const int rc = run_viewer(args, out, e);
  std::rewind(e);
  err->clear();
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, e)) > 0;) err->append(buf, n);
  std::fclose(out);
  std::fclose(e);
  return rc;
}

// The server's program, or why the test cannot run: a skip only when the
// package does not exist here, a failure when it is only not installed.
#define NEED_SERVER(program_name, package)                                                              \
  do {                                                                                                  \
    if (tsdb_test::program(program_name).empty()) {                                                     \
      if (!tsdb_test::installable(package)) GTEST_SKIP() << package << " is not available on this system"; \
      FAIL() << program_name << " is missing: install " << package << " (scripts/install-deps.sh)";      \
    }                                                                                                   \
  } while (0)

// One line of VictoriaMetrics' export per series; the one of this metric and run.
std::string exported_series(const std::string& export_text, const std::string& name, const std::string& run) {
  std::istringstream in(export_text);
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"__name__\":\"" + name + "\"") != std::string::npos &&
        line.find("\"run\":\"" + run + "\"") != std::string::npos) {
      return line;
    }
  }
  return "";
}

std::string values_of(const std::string& json_line) {
  const std::size_t at = json_line.find("\"values\":");
  if (at == std::string::npos) return "";
  return json_line.substr(at + 9, json_line.find(']', at) - at - 8);
}

struct Victoria {
  explicit Victoria(const std::string& folder, const std::string& extra = "")
      : port(tsdb_test::free_port()), server(tsdb_test::victoria_argv(port, folder, extra), folder) {}
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
  std::string export_all() {
    tsdb_test::http(url() + "/internal/force_flush");
    return tsdb_test::http(url() + "/api/v1/export", {{"match[]", "{__name__=~\"orvex_.*\"}"}}).body;
  }
  int port;
  tsdb_test::Server server;
};

TEST(PushVictoriaMetrics, TwoRunsComeBackApartWithTheirLabelsAndValues) {
  NEED_SERVER("victoria-metrics", "victoria-metrics");
  TempFolder dir("vm_two_runs");
  write(dir.path + "/a.out", kRunA);
  write(dir.path + "/b.out", kRunB);
  Victoria vm(dir.path);
  ASSERT_TRUE(vm.server.wait_ready(vm.url() + "/health")) << vm.server.log();
  std::string err;
  ASSERT_EQ(view({"--push", vm.url(), dir.path + "/a.out", dir.path + "/b.out"}, &err), 0) << err;
  // Twelve figures, and the run and the controller of each run.
  EXPECT_THAT(err, HasSubstr("pushed 16 samples in 1 pieces to " + vm.url() + "/api/v1/import/prometheus"));

  const std::string all = vm.export_all();
  for (const char* run : {kLabelA, kLabelB}) {
    const std::string cpu = exported_series(all, "orvex_sysstat_cpu_percent", run);
    ASSERT_FALSE(cpu.empty()) << all;
    EXPECT_THAT(cpu, HasSubstr("\"host\":\"H\""));
    EXPECT_THAT(cpu, HasSubstr("\"controller\":\"c1\""));
    EXPECT_THAT(cpu, HasSubstr("\"iteration\":\"1\""));
    EXPECT_EQ(values_of(cpu), "[40,50]");
    EXPECT_EQ(values_of(exported_series(all, "orvex_sysstat_nfs", run)), "[1000,1100]");
    EXPECT_THAT(exported_series(all, "orvex_run_info", run), HasSubstr("\"status\":\"completed\""));
  }
  EXPECT_THAT(exported_series(all, "orvex_sysstat_cpu_percent", kLabelA), HasSubstr("[1797937201000,1797937202000]"));
  EXPECT_THAT(exported_series(all, "orvex_sysstat_cpu_percent", kLabelB), HasSubstr("[1797940801000,1797940802000]"));
  EXPECT_TRUE(vm.server.stop());
}

TEST(PushVictoriaMetrics, ARunPushedTwiceIsKeptTwiceUnlessTheServerDeduplicates) {
  NEED_SERVER("victoria-metrics", "victoria-metrics");
  TempFolder dir("vm_twice");
  write(dir.path + "/a.out", kRunA);
  fs::create_directories(dir.path + "/plain");
  fs::create_directories(dir.path + "/dedup");
  struct Case {
    const char* folder;
    const char* flag;
    const char* values;
  };
  // What the guide tells: -dedup.minScrapeInterval keeps one sample a stamp.
  for (const Case& c : {Case{"plain", "", "[40,40,50,50]"}, Case{"dedup", "-dedup.minScrapeInterval=1ms", "[40,50]"}}) {
    Victoria vm(dir.path + "/" + c.folder, c.flag);
    ASSERT_TRUE(vm.server.wait_ready(vm.url() + "/health")) << vm.server.log();
    std::string err;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(view({"--push", vm.url(), dir.path + "/a.out"}, &err), 0) << err;
    EXPECT_EQ(values_of(exported_series(vm.export_all(), "orvex_sysstat_cpu_percent", kLabelA)), c.values) << c.folder;
  }
}

std::string influx_query(int port, const std::string& q) {
  return tsdb_test::http("http://127.0.0.1:" + std::to_string(port) + "/query?db=orvex", {{"q", q}}).body;
}

TEST(PushInfluxDb, TheLinesAreReadBackThroughQueryAndARunPushedTwiceIsStoredOnce) {
  NEED_SERVER("influxd", "influxdb");
  TempFolder dir("influx");
  write(dir.path + "/a.out", kRunA);
  write(dir.path + "/b.out", kRunB);
  const int port = tsdb_test::free_port();
  tsdb_test::Server influx(tsdb_test::influx_argv(port, tsdb_test::free_port(), dir.path), dir.path);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(influx.wait_ready(base + "/ping?verbose=true")) << influx.log();
  ASSERT_EQ(tsdb_test::http(base + "/query", {{"q", "CREATE DATABASE orvex"}}).status, 200);
  std::string err;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(view({"--push-influx", base + "/write?db=orvex", dir.path + "/a.out", dir.path + "/b.out"}, &err), 0)
        << err;
  }
  EXPECT_THAT(err, HasSubstr("pushed 16 samples in 1 pieces to " + base + "/write?db=orvex&precision=s"));
  const std::string a = influx_query(port, "SELECT value FROM orvex_sysstat_cpu_percent WHERE run='" +
                                               std::string(kLabelA) + "' AND controller='c1' AND iteration='1'");
  EXPECT_THAT(a, HasSubstr("\"values\":[[\"2026-12-22T11:00:01Z\",40],[\"2026-12-22T11:00:02Z\",50]]")) << a;
  const std::string b = influx_query(port, "SELECT value FROM orvex_sysstat_nfs WHERE run='" + std::string(kLabelB) + "'");
  EXPECT_THAT(b, HasSubstr("\"values\":[[\"2026-12-22T12:00:01Z\",1000],[\"2026-12-22T12:00:02Z\",1100]]")) << b;
  const std::string info = influx_query(port, "SELECT value, version FROM orvex_run_info WHERE host='H'");
  EXPECT_THAT(info, HasSubstr("[\"2026-12-22T11:00:01Z\",1,\"7.33_p1\"]")) << info;
  EXPECT_TRUE(influx.stop());
}

// A test-only server that answers each request, in the order they come,
// with the next status of its list (204 past its end) and keeps what it was
// sent with its status; a thread per connection, as pushes send a few
// pieces at once.
class ScriptedServer {
 public:
  struct Request {
    std::string text;
    int status;
  };
  explicit ScriptedServer(std::vector<int> statuses) : statuses_(std::move(statuses)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    listen(listener_, 16);
    acceptor_ = std::thread([this] {
      for (int c; (c = accept(listener_, nullptr, nullptr)) >= 0;) {
        std::lock_guard<std::mutex> l(m_);
        connections_.push_back(c);
        handlers_.emplace_back([this, c] { serve(c); });
      }
    });
  }
  ~ScriptedServer() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    acceptor_.join();
    for (int c : connections_) shutdown(c, SHUT_RDWR);
    for (std::thread& t : handlers_) t.join();
    for (int c : connections_) close(c);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> l(m_);
    return requests_;
  }

 private:
  void serve(int c) {
    std::string in;
    char buf[65536];
    for (;;) {
      std::size_t head_end;
      while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) return;
        in.append(buf, static_cast<std::size_t>(n));
      }
      std::size_t length = 0;
      const std::size_t cl = lower_text(in.substr(0, head_end)).find("content-length:");
      if (cl != std::string::npos) length = std::stoul(in.substr(cl + 15));
      while (in.size() < head_end + 4 + length) {
        const ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) return;
        in.append(buf, static_cast<std::size_t>(n));
      }
      int status;
      {
        std::lock_guard<std::mutex> l(m_);
        status = requests_.size() < statuses_.size() ? statuses_[requests_.size()] : 204;
        requests_.push_back({in.substr(0, head_end + 4 + length), status});
      }
      in.erase(0, head_end + 4 + length);
      const std::string body = status >= 300 ? "bad line 7: unexpected token" : "";
      const std::string answer = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nContent-Type: text/plain\r\n\r\n" + body;
      send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
  }
  static std::string lower_text(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  }

  std::vector<int> statuses_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex m_;
  std::vector<int> connections_;
  std::vector<std::thread> handlers_;
  std::vector<Request> requests_;
};

// Enough rows for several pieces of a push.
std::string large_report(int count = 12000) {
  std::string rows = " CPU   NFS   Disk\n";
  for (int i = 0; i < count; ++i) rows += " " + std::to_string(i % 100) + "%   " + std::to_string(i) + "  7\n";
  return report_of("H", "c1", "sysstat.out", "Tue Dec 22 11:00:00 GMT 2026", rows, "Tue Dec 22 15:00:00 GMT 2026");
}

std::size_t lines_in_body(const std::string& request) {
  const std::string body = request.substr(request.find("\r\n\r\n") + 4);
  return static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n'));
}

TEST(Push, APieceTheServerRefusesEndsThePushNamingItsAnswerAndWhatReachedIt) {
  TempFolder dir("refused");
  write(dir.path + "/big.out", large_report(60000));  // about 20 pieces
  for (const int status : {400, 500}) {
    for (const char* option : {"--push", "--push-influx"}) {
      ScriptedServer server({204, status});
      const std::string url = server.url() + (std::string(option) == "--push" ? "" : "/write?db=orvex");
      write(dir.path + "/big.om", "an earlier export\n");
      std::string err;
      EXPECT_EQ(view({option, url, "--openmetrics", dir.path + "/big.om", dir.path + "/big.out"}, &err), 1);
      // Pieces travel a few at once: those the server took are counted,
      // the refused one is not, and no piece is sent after the refusal.
      const std::vector<ScriptedServer::Request> sent = server.requests();
      ASSERT_GE(sent.size(), 2u) << option << " " << status << ": " << err;
      EXPECT_LE(sent.size(), 2u + Push::kInFlight);
      std::size_t taken = 0, pieces = 0;
      for (const ScriptedServer::Request& r : sent) {
        if (r.status == 204) taken += lines_in_body(r.text), ++pieces;
      }
      EXPECT_THAT(err, HasSubstr("answered " + std::to_string(status) + ": bad line 7: unexpected token"));
      EXPECT_THAT(err, HasSubstr("; " + std::to_string(taken) + " samples in " + std::to_string(pieces) +
                                 " pieces reached the server"));
      EXPECT_THAT(err, Not(HasSubstr("pushed ")));
      EXPECT_EQ(read(dir.path + "/big.om"), "an earlier export\n");
      EXPECT_FALSE(fs::exists(dir.path + "/big.om.part"));
    }
  }
}

TEST(Push, EveryPieceIsBoundedAndTheCredentialGoesOnlyIntoItsHeader) {
  TempFolder dir("credential");
  write(dir.path + "/big.out", large_report());
  write(dir.path + "/token", "s3cr3t-token\n");
  write(dir.path + "/login", "orvex:pa ss:word\r\n");
  struct Case {
    const char* option;
    const char* file;
    const char* header;
  };
  for (const Case& c : {Case{"--token-file", "token", "Authorization: Bearer s3cr3t-token\r\n"},
                        Case{"--login-file", "login", "Authorization: Basic b3J2ZXg6cGEgc3M6d29yZA==\r\n"}}) {
    ScriptedServer server({});
    std::string err;
    ASSERT_EQ(view({"--push", server.url(), c.option, dir.path + "/" + c.file, dir.path + "/big.out"}, &err), 0) << err;
    std::vector<std::string> sent;
    for (const ScriptedServer::Request& r : server.requests()) sent.push_back(r.text);
    ASSERT_GE(sent.size(), 3u);
    std::size_t samples = 0;
    for (const std::string& r : sent) {
      EXPECT_THAT(r, HasSubstr(c.header));
      EXPECT_THAT(r, HasSubstr("POST /api/v1/import/prometheus HTTP/1.1\r\n"));
      EXPECT_LE(r.size() - r.find("\r\n\r\n"), (1u << 20) + 4096);
      samples += lines_in_body(r);
    }
    EXPECT_EQ(samples, 36000u + 2u);  // three columns of 12000 rows, and the two info families
    EXPECT_THAT(err, HasSubstr("pushed 36002 samples in " + std::to_string(sent.size()) + " pieces"));
    EXPECT_THAT(err, Not(HasSubstr("s3cr3t")));
    EXPECT_THAT(err, Not(HasSubstr("pa ss")));
  }
}

TEST(Push, WhatIsRefusedBeforeAnythingIsSent) {
  TempFolder dir("refusals");
  write(dir.path + "/a.out", kRunA);
  const std::string silent = "http://127.0.0.1:" + std::to_string(tsdb_test::free_port());
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--push", silent}, "no answer from " },
      {{"--push-influx", silent + "/write?db=orvex"}, "no answer from "},
      {{"--push", "ftp://127.0.0.1/"}, "--push takes an http:// or https:// URL, not ftp://127.0.0.1/"},
      {{"--push", "127.0.0.1:8428"}, "--push takes an http:// or https:// URL"},
      {{"--push", "http://user:hidden@127.0.0.1:8428"}, "put it in a file named by --token-file or --login-file"},
      {{"--push-influx", "http://127.0.0.1:8086/write"}, "the URL names no database"},
      {{"--push", silent, "--token-file", dir.path + "/missing"}, "cannot read the token file " + dir.path + "/missing"},
      {{"--push", silent, "--token-file", dir.path + "/a.out", "--login-file", dir.path + "/a.out"}, "one credential"},
      {{"--openmetrics", dir.path + "/a.om", "--token-file", dir.path + "/a.out"}, "a credential file is for --push"},
  };
  for (const Case& c : cases) {
    write(dir.path + "/a.om", "an earlier export\n");
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "--openmetrics") == args.end()) {
      args.insert(args.end(), {"--openmetrics", dir.path + "/a.om"});
    }
    args.push_back(dir.path + "/a.out");
    std::string err;
    EXPECT_EQ(view(args, &err), 1) << c.message;
    EXPECT_THAT(err, HasSubstr(c.message));
    EXPECT_THAT(err, Not(HasSubstr("hidden")));
    EXPECT_EQ(read(dir.path + "/a.om"), "an earlier export\n") << c.message;
    EXPECT_FALSE(fs::exists(dir.path + "/a.om.part"));
  }
}

}  // namespace
}  // namespace orvex_view
