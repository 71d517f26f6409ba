// The real time-series servers for the tests: Debian's prometheus,
// victoria-metrics and influxd, each started on a free loopback port in a
// folder of its own and ended by its process id; and plain HTTP calls to
// them through libcurl.
#pragma once

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tsdb_test {

namespace fs = std::filesystem;

// A port nobody listens on now.
inline int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

inline std::size_t keep(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct Answer {
  long status = 0;  // 0: no answer
  std::string body;
};

// GET url, or POST the form fields when there are any.
inline Answer http(const std::string& url, const std::vector<std::pair<std::string, std::string>>& form = {}) {
  Answer a;
  CURL* c = curl_easy_init();
  std::string fields;
  for (const auto& [k, v] : form) {
    char* e = curl_easy_escape(c, v.c_str(), static_cast<int>(v.size()));
    fields += (fields.empty() ? "" : "&") + k + "=" + e;
    curl_free(e);
  }
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
  if (!form.empty()) curl_easy_setopt(c, CURLOPT_POSTFIELDS, fields.c_str());
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  curl_easy_cleanup(c);
  return a;
}

// The program's path, or empty when its package is not installed.
inline std::string program(const std::string& name) {
  for (const char* dir : {"/usr/bin/", "/usr/sbin/", "/usr/local/bin/"}) {
    if (fs::exists(std::string(dir) + name)) return dir + name;
  }
  return "";
}

// A folder under the system's temporary one, gone with the object.
struct TempFolder {
  explicit TempFolder(const std::string& name)
      : path((fs::temp_directory_path() / ("orvex_tsdb_" + name + "_" + std::to_string(getpid()))).string()) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string path;
};

// A server process of the test: started in its folder, ended by its pid.
class Server {
 public:
  // argv[0] is the program's path; the server's output goes to log.txt.
  Server(const std::vector<std::string>& argv, const std::string& folder) : folder_(folder) {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      const std::string log = folder + "/log.txt";
      std::FILE* f = std::freopen(log.c_str(), "w", stdout);
      if (f) dup2(fileno(stdout), 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~Server() { stop(); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Waits until url answers 2xx; false when the server ended or 30 s passed.
  bool wait_ready(const std::string& url) {
    for (int i = 0; i < 300; ++i) {
      if (!running()) return false;
      const long status = http(url).status;
      if (status >= 200 && status < 300) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  // SIGTERM, then SIGKILL after ten seconds; true when the process is gone.
  bool stop() {
    if (pid_ <= 0) return true;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return true;
  }

  pid_t pid() const { return pid_; }
  std::string log() const {
    std::ifstream f(folder_ + "/log.txt");
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

 private:
  std::string folder_;
  pid_t pid_ = -1;
};

// VictoriaMetrics with a retention that keeps any stamp the tests use
// (the default month would drop older samples without a word).
inline std::vector<std::string> victoria_argv(int port, const std::string& folder, const std::string& extra = "") {
  std::vector<std::string> argv = {program("victoria-metrics"), "-httpListenAddr=127.0.0.1:" + std::to_string(port),
                                   "-storageDataPath=" + folder + "/data", "-retentionPeriod=100y"};
  if (!extra.empty()) argv.push_back(extra);
  return argv;
}

// InfluxDB 1.x: its HTTP and its RPC port on loopback, its files in folder.
inline std::vector<std::string> influx_argv(int port, int rpc_port, const std::string& folder) {
  std::ofstream(folder + "/influxdb.conf")
      << "reporting-disabled = true\n"
      << "bind-address = \"127.0.0.1:" << rpc_port << "\"\n"
      << "[meta]\n  dir = \"" << folder << "/meta\"\n"
      << "[data]\n  dir = \"" << folder << "/data\"\n  wal-dir = \"" << folder << "/wal\"\n"
      << "  query-log-enabled = false\n"
      << "[http]\n  bind-address = \"127.0.0.1:" << port << "\"\n  log-enabled = false\n"
      << "[monitor]\n  store-enabled = false\n"
      << "[continuous_queries]\n  enabled = false\n";
  return {program("influxd"), "run", "-config", folder + "/influxdb.conf"};
}

// The packages the test command installs; a test skips only where one is
// truly unavailable on this system.
inline bool installable(const std::string& package) {
  const std::string command = "apt-cache show " + package + " > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace tsdb_test
