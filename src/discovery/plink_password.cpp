#include "discovery/plink_password.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/output.h"
#include "core/shell_dialect.h"
#include "core/text.h"
#include "exec/command_lines.h"
#include "exec/password_file.h"
#include "exec/process_runner.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {

std::string plink_name() { return dialect().client(RemoteClient::plink); }

// The first release that reads -pwfile.
constexpr int kPasswordFileMajor = 0;
constexpr int kPasswordFileMinor = 77;

// "release 0.76" anywhere (a pre-release too): its two numbers.
bool find_release(const std::string& lowered, int* major, int* minor) {
  const std::string word = "release ";
  for (std::size_t at = lowered.find(word); at != std::string::npos;
       at = lowered.find(word, at + 1)) {
    if (std::sscanf(lowered.c_str() + at + word.size(), "%d.%d", major, minor) == 2) return true;
  }
  return false;
}

std::string read_whole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A -V that hung past killing, or a lost report, ends the run.
MaybeEnd ask_plink_release(const CommandSink& sink, std::string* text) {
  const std::string answer = process_state().temp_dir + "plink-version.out";
  RunOutcome outcome =
      shell_with_timeout(sink, plink_name() + " -V > " + command_path(answer) + " 2>&1");
  *text = read_whole(answer);
  std::remove(answer.c_str());
  return run_end_after(outcome);
}

}  // namespace

PlinkRelease plink_release_from(const std::string& version_answer) {
  const std::string lowered = lower_case(version_answer);
  int major = 0;
  int minor = 0;
  if (find_release(lowered, &major, &minor)) {
    bool reads = major > kPasswordFileMajor ||
                 (major == kPasswordFileMajor && minor >= kPasswordFileMinor);
    return {reads, format("release %d.%d", major, minor)};
  }
  if (lowered.find("usage") != std::string::npos) {
    return {false, "a release that answers -V with its usage"};
  }
  return {true, ""};
}

MaybeEnd prepare_plink_password(const CommandSink& sink, RunSettings& run) {
  if (!run.ssh || !run.ssh_password_mode || run.ssh_credential.empty()) return std::nullopt;
  std::string version_answer;
  if (MaybeEnd end = ask_plink_release(sink, &version_answer)) return end;
  PlinkRelease release = plink_release_from(version_answer);
  trace(sink, plink_name(), release.reads_password_file ? "reads -pwfile" : release.described);
  if (release.reads_password_file) {
    // A Ctrl-C handler that has begun may already have cleaned up: nothing
    // written now would be removed.
    if (process_state().handler_running.load()) return std::nullopt;
    const std::string path = password_file_path();
    const std::string& password =
        run.ssh_password_utf8.empty() ? run.ssh_credential : run.ssh_password_utf8;
    if (!write_password_file(path, password)) {
      report_error(sink, "FATAL: Cannot write the password file \"" + path + "\" for " +
                             plink_name() + "\n");
      return RunEnd::failed_removing_temp();
    }
    run.ssh_password_file = path;
    return std::nullopt;
  }
  // cmd expands %NAME% and ends our quotes at a ", and plink's command line
  // is the only way left: no quoting keeps such a password whole.
  if (run.ssh_credential.find_first_of(dialect().unquotable()) != std::string::npos) {
    report_error(sink,
                 "ERROR: The -S pw: password holds \" or %, which " + plink_name() + " (" +
                     release.described +
                     ") could only be given on its command line, where cmd changes it. Upgrade "
                     "PuTTY's plink to release 0.77 or later, which reads the password from a "
                     "file (-pwfile).\n");
    return RunEnd::failed_removing_temp();
  }
  // Its command line is read in the ANSI code page: a character outside
  // ASCII would reach the server as another one.
  for (char c : run.ssh_credential + run.ssh_password_utf8) {
    if (static_cast<unsigned char>(c) > 0x7f) {
      report_error(sink, "ERROR: The -S pw: password holds a character outside ASCII, which " +
                             plink_name() + " (" + release.described +
                             ") could only be given on its command line, where it is changed. "
                             "Upgrade PuTTY's plink to release 0.77 or later, which reads the "
                             "password from a file (-pwfile).\n");
      return RunEnd::failed_removing_temp();
    }
  }
  report_error(sink,
               "WARNING: " + plink_name() + " (" + release.described +
                   ") cannot read the password from a file, so the -S pw: password stands on its "
                   "command line, where other programs on this host can read it. Upgrade PuTTY's "
                   "plink to release 0.77 or later, which reads it from a file (-pwfile).\n");
  return std::nullopt;
}

}  // namespace orvex
