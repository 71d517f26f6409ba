// The real remote-shell tier's fixture: the OpenSSH server of one test, the
// real plink's client home, and what the tests of that tier share.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "orvex_options.h"

namespace remote {

namespace fs = std::filesystem;

// The server's accounts. Every fixture on the host sets the same passwords,
// so servers of tests running side by side agree.
const char kLogin[] = "orvexssh";
const char kPassword[] = "Orvex-Pw1";
const char kOddLogin[] = "Jane Doe&Co|50!";
const char kOddPassword[] = "p&ss |w%rd 1";
const char kWrongPassword[] = "Wr0ng-Pw9";
// What cmd would expand, split or unquote if it stood on a command line.
const char kPercentLogin[] = "orvexpct";
const char kPercentPassword[] = "Pw%OS%1";
const char kHostileLogin[] = "orvexqt";
const char kHostilePassword[] = "ab\"&echo X>f&\"cd a^b<c>d p w\\";
// Outside ASCII (in UTF-8): what the ANSI code page would change.
const char kUnicodeLogin[] = "orvexuni";
const char kUnicodePassword[] = "p\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC";

std::string remote_dir();

// What this tier needs that a host may lack; empty when nothing is missing.
std::string missing_requirements();

struct Command {
  int status = -1;
  std::string output;  // standard output and standard error
};
Command run_command(const std::vector<std::string>& argv);

// The OpenSSH server of one test, serving the workspace's controller under
// its name, and the client home of the real plink that reaches it.
class RemoteShell {
 public:
  // time_scale: the simulator's, on the server.
  // max_sessions: the server's MaxSessions, the channels one connection
  // may open (0: the script's default).
  RemoteShell(e2e::Workspace& ws, const std::string& host, bool seed_host_key = true,
              const std::string& time_scale = "0.01", int max_sessions = 0)
      : scratch_(ws.path() + "/remote") {
    std::vector<std::string> argv = {remote_dir() + "/sshd-start.sh",
                                     "--scratch", scratch_,
                                     "--host", host,
                                     "--controllers", ws.controllers_path(),
                                     "--simbin", e2e::build_dir() + "/simbin",
                                     "--account", std::string(kLogin) + ":" + kPassword,
                                     "--account", std::string(kOddLogin) + ":" + kOddPassword,
                                     "--account", std::string(kPercentLogin) + ":" + kPercentPassword,
                                     "--account", std::string(kHostileLogin) + ":" + kHostilePassword,
                                     "--account", std::string(kUnicodeLogin) + ":" + kUnicodePassword,
                                     "--time-scale", time_scale,
                                     "--owner-pid", std::to_string(getpid())};
    // Natively the server runs the native simulator; under Wine, the
    // Windows one in a prefix of the server's own.
    if (e2e::tier().wine) argv.insert(argv.end(), {"--server-wine", e2e::windows_build_dir() + "/remote-server"});
    else argv.push_back("--native");
    if (!seed_host_key) argv.push_back("--no-host-key");
    if (max_sessions > 0) {
      argv.push_back("--max-sessions");
      argv.push_back(std::to_string(max_sessions));
    }
    Command started = run_command(argv);
    started_ = started.status == 0;
    start_output_ = started.output;
  }
  RemoteShell(const RemoteShell&) = delete;
  RemoteShell& operator=(const RemoteShell&) = delete;
  ~RemoteShell() { run_command({remote_dir() + "/sshd-stop.sh", scratch_}); }

  bool started() const { return started_; }
  const std::string& start_output() const { return start_output_; }

  // orvex's usual test options, with the real plink first on the path:
  // under Wine the bridge to it, natively a wrapper that gives it its home.
  e2e::RunOptions options(std::vector<std::string> args) const {
    e2e::RunOptions o = e2e::orvex_options(std::move(args));
    if (!e2e::tier().wine) {
      o.env["PATH"] = client_folder() + "/bin:/usr/bin:/bin";
      return o;
    }
    const std::string build = e2e::windows_build_dir();
    o.env["WINEPATH"] = e2e::windows_path(build + "/plinkbridge") + ";" +
                        e2e::windows_path(build + "/winetools");
    o.env["ORVEX_PLINK_BRIDGE"] = client_folder();
    return o;
  }

  // The same for a run the test interrupts: started directly, not through a
  // batch file, so that Ctrl-C goes to orvex itself, and isolated (under
  // Wine a prefix of its own, since the handler ends every plink.exe there).
  e2e::RunOptions interruptible_options(std::vector<std::string> args,
                                        const std::string& prefix_name) const {
    e2e::RunOptions o = options(std::move(args));
    o.windows_env.clear();
    e2e::isolate_run(o, prefix_name);
    return o;
  }

  // The authorised key, in a folder without and with a blank (the tier's paths).
  std::string key_file() const { return e2e::host_path(scratch_ + "/keys/id.ppk"); }
  std::string key_file_with_blank() const { return e2e::host_path(scratch_ + "/keys/key folder/id.ppk"); }

  // The real plink's home (a Unix path).
  std::string client_home() const { return client_folder() + "/home"; }

  std::string server_log() const { return e2e::read_all(scratch_ + "/server/sshd.log"); }
  // The commands the server ran, each after the simulator's exit status.
  std::string server_commands() const { return e2e::read_all(scratch_ + "/server/commands.log"); }

  // Linux plink processes started from this client home.
  std::vector<int> plink_pids() const {
    std::vector<int> pids;
    const std::string home = "HOME=" + client_folder() + "/home";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code error;
      if (fs::read_symlink(entry.path() / "exe", error) != "/usr/bin/plink") continue;
      std::string environ = e2e::read_all(entry.path().string() + "/environ");
      std::stringstream variables(environ);
      for (std::string variable; std::getline(variables, variable, '\0');) {
        if (variable == home) pids.push_back(std::stoi(name));
      }
    }
    return pids;
  }

 private:
  std::string client_folder() const { return scratch_ + "/client"; }

  std::string scratch_;
  bool started_ = false;
  std::string start_output_;
};

#define START_REMOTE_SHELL(shell)                                       \
  do {                                                                  \
    std::string missing = missing_requirements();                       \
    if (!missing.empty()) GTEST_SKIP() << missing;                      \
    ASSERT_TRUE((shell).started()) << (shell).start_output();          \
  } while (0)

// A plink that still runs; a zombie, or a new process under a reused id, is not one.
bool plink_alive(int pid);
// Waits until none of the plinks is left; false after the limit.
bool all_gone(const std::vector<int>& pids, int seconds);

// Banners without their clock readings (stamps, the stats instance's name):
// the report's outline, which the same controller must give over either
// remote shell.
std::vector<std::string> outline(const std::string& out);

int count_lines_starting(const std::string& out, const std::string& prefix);

// A controller with samplers of every kind: stats, iscsi (lun stats), an
// interface whose vif stat ends by itself.
void sampling_controller(e2e::Workspace& ws, bool plink_login, const std::string& host = "c1");

}  // namespace remote
