/*
 * Supports the tests that use a real plink and sshd: it checks what the host must have, runs
 * helper programs, watches plink processes through /proc and reduces reports to comparable lines.
 * The fixture class starts and stops its server through run_command, and START_REMOTE_SHELL skips
 * a test when missing_requirements returns any text.
 */
#include "remote_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace remote {

std::string remote_dir() { return e2e::source_dir() + "/tests/remote"; }

std::string missing_requirements() {
  std::string missing;
  for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/plink", "/usr/bin/puttygen", "/usr/bin/nc",
                           "/usr/bin/ssh-keygen"}) {
    // Each tool brings its own leading blank, so the list joins directly onto "(missing" below.
    if (!fs::exists(tool)) missing += std::string(" ") + tool;
  }
  if (!missing.empty()) {
    return "the real remote shell is not installed (missing" + missing +
           "; scripts/packages/remote.list: putty-tools openssh-server netcat-openbsd)";
  }
  if (geteuid() != 0) return "the test server needs root: it makes a local account and runs sshd";
  if (e2e::tier().wine && !e2e::windows_build_has("plinkbridge/plink.exe"))
    return "the Windows build has no plinkbridge/plink.exe";
  return "";
}

// The first argument must be a full path, since execv does not search PATH. Status stays -1 if the
// pipe or fork fails or a signal ends the child; 127 can mean that execv failed.
Command run_command(const std::vector<std::string>& argv) {
  Command result;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // While the parent holds this write end, the read loop would never see end of file. Reading
  // before waitpid keeps a child with much output from blocking on a full pipe.
  close(pipe_fds[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, got);
  close(pipe_fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

bool plink_alive(int pid) {
  std::error_code error;
  // A failed read gives an empty path, which compares unequal, so a vanished process counts as
  // gone without an exception.
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == "/usr/bin/plink";
}

bool all_gone(const std::vector<int>& pids, int seconds) {
  // Ten polls a second: 3 seconds give 30 checks. With 0 the result is false even for an empty
  // list.
  for (int i = 0; i < seconds * 10; ++i) {
    bool any = false;
    for (int pid : pids) any = any || plink_alive(pid);
    if (!any) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

std::vector<std::string> outline(const std::string& out) {
  static const std::regex kInstance("orvex_stats_[0-9]+");
  std::vector<std::string> banners;
  for (const std::string& line : e2e::lines(out)) {
    // Banners holding a GMT stamp are dropped whole; an instance such as orvex_stats_123 only has
    // its number masked.
    if (line.rfind("=-=-=-=-=-= ", 0) != 0 || line.find(" GMT ") != std::string::npos) continue;
    banners.push_back(std::regex_replace(line, kInstance, "orvex_stats_N"));
  }
  return banners;
}

int count_lines_starting(const std::string& out, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : e2e::lines(out)) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

void sampling_controller(e2e::Workspace& ws, bool plink_login, const std::string& host) {
  e2e::Controller& c1 = ws.controller(host);
  c1.set_licences({"nfs", "iscsi"});
  c1.set_vifs({"vif0"});
  ws.write_file("controllers/" + host + "/vif_stat_rounds", "5");
  // The simulator playing plink itself takes the login; behind sshd the
  // login was sshd's business and the simulator sees its default.
  if (plink_login) c1.add_login(kLogin);
}

}  // namespace remote
