// End-to-end harness: runs the programs of one build tree against simulated
// controllers (tools/ctlsim) written as folders. The tier (ORVEX_E2E_TIER,
// set by the test registration) says which build: the Windows one under
// Wine, or the native one run directly.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "text_lines.h"

namespace e2e {

// What differs between the tiers, in one place. The tests ask it for names
// and forms; the harness for how to start a program.
struct Tier {
  const char* name;   // "wine", "native"
  bool wine;          // programs of the Windows build under Wine
  const char* orvex;  // the program's name, as its own messages give it
  const char* rsh;    // the clients' names, as orvex's lines give them
  const char* plink;
  const char* view;   // the viewer, a file of the build tree
  char separator;     // of the paths the program forms
  bool windows_host;  // the report holds the Windows host's own section
  // The program's own line ends are LF (not the console's CR LF): the
  // harness turns each lone LF of out and err into CR LF, so that a test
  // compares the same report on both tiers (RunResult keeps the bytes).
  bool lf_lines;
  // How a foreground line stands in the report: cmd /C "LINE" or LINE,
  // and the command that types a file into it.
  const char* foreground_start;
  const char* foreground_end;
  const char* type_command;
  int ctrl_c_exit;  // the exit status a parent sees after Ctrl-C
  // The system's words for a full disk (with the code) and a closed pipe
  // (its code apart): Windows' under Wine, the C library's natively.
  const char* disk_full;
  const char* closed_pipe;
  const char* closed_pipe_code;
};
const Tier& tier();
bool native_tier();
const Tier& tier_named(const std::string& name);  // "wine" or "native"

// Makes tier() the given one while it lives: a test of one tier that runs
// the other build too (on the test's own thread, between runs).
class OtherTier {
 public:
  explicit OtherTier(const Tier& chosen);
  ~OtherTier();
  OtherTier(const OtherTier&) = delete;
  OtherTier& operator=(const OtherTier&) = delete;

 private:
  const Tier* previous_;
};

// Skips the rest of a test on a tier where what it tests does not exist.
#define E2E_WINE_ONLY(why)                                             \
  do {                                                                 \
    if (!::e2e::tier().wine) GTEST_SKIP() << "Wine tier only: " << why; \
  } while (0)
#define E2E_WINDOWS_HOST_ONLY()                                                            \
  do {                                                                                     \
    if (!::e2e::tier().windows_host)                                                       \
      GTEST_SKIP() << "the Windows host's section: this build leaves the host out";        \
  } while (0)

// A text of the Windows build with the program's and the clients' names
// ("orvex.exe", "rsh.exe", "plink.exe") as the tier's build gives them.
std::string tier_names(const std::string& windows_text);
// A client's command line as the Windows build shows it in the report
// (rsh.exe c1 -l root -n " version "), as the tier's build shows it: its
// names, its path separators, and sh's single quotes for cmd's double ones.
std::string command_form(const std::string& windows_line);

// What a finished (or ended) program left.
struct RunResult {
  int exit_code = -1;  // the exit status (under Wine, the Windows code & 255)
  std::string out;     // line ends as the Windows build writes them (Tier::lf_lines)
  std::string err;
  std::string out_bytes;  // out and err as the program wrote them
  std::string err_bytes;
  bool timed_out = false;  // ended by the harness after RunOptions::timeout_seconds
  // Wine's own error lines, taken out of err (Wine writes them on the same
  // stream), so that what the tests compare is the program's alone.
  std::string wine_messages;
  // Why the run looks like Wine failing to start the program (it never
  // wrote a byte, or wine was not executed); empty when it does not.
  std::string start_failure;
};

enum class HelpStyle {
  kStatit,   // help lists statit and priv: no wrapping
  kPriv,     // help lists priv only: "priv set -q diag ;"
  kNeither,  // help lists neither: the rc_toggle_basic wrapping
};

struct Tanvel {
  std::string name;
  std::string path;  // root path on the controller, e.g. "/vol/vol1/tv1"
};

struct Volume {
  std::string name;
  bool fennmarked = false;
};

// A simulated controller folder (format in tools/ctlsim/README.md). The
// constructor writes a sensible controller: release 7.2.3, help with statit,
// login root without password, an nfs licence, four processors, no tanvels,
// no vifs, volume vol0 not fennmarked, a few /etc files and one log file.
// Every setter rewrites its file at once.
class Controller {
 public:
  Controller(const std::string& folder, const std::string& host);

  const std::string& host() const { return host_; }
  const std::string& path() const { return folder_; }  // Unix path

  // The "version" answer (one line or several).
  Controller& set_release(const std::string& version_text);
  Controller& set_help_style(HelpStyle style);
  // Replaces the accepted logins with one; an empty password accepts any.
  Controller& set_login(const std::string& login, const std::string& password = "");
  // Adds an accepted login.
  Controller& add_login(const std::string& login, const std::string& password = "");
  // The key plink's -i must match, by file content or by path.
  Controller& set_key(const std::string& key_content_or_path);
  // One licence line per service, e.g. {"nfs", "cifs", "iscsi"}.
  Controller& set_licences(const std::vector<std::string>& services);
  // The plain "sysconfig" answer with a "Processors: N" line.
  Controller& set_processors(int count);
  // The workload factor the sampling commands' rates are scaled by (the
  // simulator's "load" file, as given).
  Controller& set_load(const std::string& text);
  // "tanvel status" and "tanvel status -r" for these tanvels (tanvel0 added).
  Controller& set_tanvels(const std::vector<Tanvel>& tanvels);
  Controller& set_vifs(const std::vector<std::string>& names);
  // "registry walk options.vols" for these volumes.
  Controller& set_volumes(const std::vector<Volume>& volumes);
  // The whole answer of any command, byte for byte (hostile or malformed
  // answers included); the command in single-blank spelling.
  Controller& set_answer(const std::string& command, const std::string& text);
  // Forgets an answer file: file-answered commands then print nothing.
  Controller& remove_answer(const std::string& command);
  // A file of the controller's /etc ("hosts", "log/messages").
  Controller& write_etc(const std::string& relative, const std::string& content);
  // Any file of the controller's tree ("/vol/vol1/tv1/etc/hosts").
  Controller& write_tree_file(const std::string& controller_path, const std::string& content);
  // Removes a file or folder of the controller's tree.
  Controller& remove_tree_path(const std::string& controller_path);
  // True when the tree holds that file.
  bool tree_file_exists(const std::string& controller_path) const;

  // Faults. A pattern is a command, or a prefix of one ended by "*".
  Controller& hang(const std::string& pattern);
  Controller& slow(const std::string& pattern, double simulated_seconds);
  Controller& greeting(const std::string& text);
  Controller& huge(const std::string& pattern, long lines);
  // Windows process ids of clients now hanging in a command of this
  // controller (recorded by the simulator).
  std::vector<int> hanging_pids() const;
  // Every client of this controller reads its standard input to the end;
  // stdin_received gives what each got, by Windows process id.
  Controller& read_stdin();
  std::map<int, std::string> stdin_received() const;

 private:
  void write(const std::string& relative, const std::string& content) const;
  void append(const std::string& relative, const std::string& content) const;
  void write_users() const;

  std::string folder_;
  std::string host_;
  std::vector<std::pair<std::string, std::string>> logins_;
};

// A fresh folder for one test: <tier's build>/e2e-work/<name>, emptied when
// constructed, kept afterwards for inspection. It is the working directory
// of every run; the controllers live in its "controllers" folder and the
// harness's own files (captures, batch files) in ".e2e".
class Workspace {
 public:
  explicit Workspace(const std::string& name);
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::string path() const { return path_; }  // Unix path
  std::string windows_path() const;           // "Z:\\..." form
  // The path as the tier's program takes it (relative: joined below the
  // workspace with the tier's separator).
  std::string host_path(const std::string& relative = "") const;
  std::string controllers_path() const;       // Unix path of the controllers folder

  // The controller of a host, created with defaults on first use.
  Controller& controller(const std::string& host);

  // Writes a file below the workspace, making its folders.
  void write_file(const std::string& relative, const std::string& content);
  // Reads a file below the workspace ("" when missing).
  std::string read_file(const std::string& relative) const;
  bool exists(const std::string& relative) const;

  // A new base name for the harness's files of one run.
  std::string next_run_base();

 private:
  std::string path_;
  int runs_ = 0;
  std::map<std::string, std::unique_ptr<Controller>> controllers_;
};

struct RunOptions {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;          // extra Unix environment (passed into Wine)
  // Set inside Windows before the program starts (values without double
  // quotes or newlines). Natively the same variables are the environment,
  // but for "computername", the host's name (a UTS namespace of the run's
  // own), and "tmp", the temp base (TMPDIR).
  std::map<std::string, std::string> windows_env;
  // A file of the tier's build dir, or any command; empty: the tier's orvex.
  std::string program;
  double sim_time_scale = 0.01;
  double timeout_seconds = 300;  // then the whole process group is killed
  // Standard output somewhere else than the run's own file, which then
  // stays empty: a path ("/dev/full"), or a pipe nobody reads, closed.
  std::string stdout_path;
  bool stdout_closed_pipe = false;
  std::string stdin_file;         // Unix path of the program's standard input; empty: /dev/null
};

// How many times longer than the host they were set on waits may last here:
// ORVEX_TEST_TIME_FACTOR (scripts/host-speed.sh measures it), at least 1.
// Every limit of a RunningProgram is stretched by it.
double host_time_factor();

// A program started in the background (see start).
class RunningProgram {
 public:
  RunningProgram(pid_t pid, std::string out_path, std::string err_path, std::string program = "");
  RunningProgram(RunningProgram&& other) noexcept;
  RunningProgram& operator=(RunningProgram&&) = delete;
  ~RunningProgram();  // kills the process group if still running

  bool running();
  // Sends SIGINT to the program itself (not its group): Ctrl-C, which Wine
  // delivers to the console control handlers.
  void interrupt();
  // Standard error written so far.
  std::string err_so_far() const;
  // Waits until standard error holds the text; false when the program ends
  // first or after the limit.
  bool wait_for_err(const std::string& text, int seconds);
  // Waits at most timeout_seconds; then kills the process group and marks
  // the result timed out.
  RunResult wait(double timeout_seconds);

 private:
  bool reap(bool block);
  void note_run(const RunResult& result) const;  // for the test's end
  pid_t pid_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  int status_ = 0;
  bool done_ = false;
  std::string out_path_;
  std::string err_path_;
  std::string program_;  // as RunOptions named it
};

// Starts a program as run does, without waiting.
RunningProgram start(Workspace& ws, const RunOptions& options);

// Runs with cwd = the workspace, ORVEX_CTLSIM_ROOT = the workspace's
// controllers folder, ORVEX_CTLSIM_TIME_SCALE = sim_time_scale.
RunResult run(Workspace& ws, const RunOptions& options);

// A Wine prefix of its own (created on first use) for a run that must not
// share a host with the other tests, e.g. one that ends every rsh.exe on it.
// Pass it as RunOptions::env["WINEPREFIX"]. The name is this test process's
// alone (tests side by side may ask for the same one). When the test ends
// its server is ended; a passed test's prefix is removed, a failed one's is
// kept and named on the test's output.
std::string isolated_wine_prefix(const std::string& name);

// A run to be interrupted or hung: in a prefix of its own (the Ctrl-C
// handler ends every rsh.exe on its host, other tests' clients too), with
// orvex's temp folder there emptied, so that only this run's files count.
// Natively no prefix: a TMPDIR of the run's own, kept like a prefix.
struct IsolatedRun {
  std::string prefix;     // native: the TMPDIR
  std::string temp_root;  // "<prefix>/drive_c/users/<user>/Temp/orvex"; native "$TMPDIR/orvex-<uid>/orvex"
};
IsolatedRun isolate_run(RunOptions& options, const std::string& name);
// Another run on the same isolated host.
void use_isolation(RunOptions& options, const IsolatedRun& run);

// What standard error holds from the Ctrl-C handler's first line on: the
// handler's lines alone, or "" when it never caught the signal.
std::string handler_lines(const std::string& err);
extern const char kHandlerLines[];

// A file's whole text, byte for byte; empty when it cannot be read.
std::string read_all(const std::string& path);

// The names in a folder; none when it does not exist.
std::vector<std::string> entries_of(const std::string& folder);

// The programs of the workspace's runs still alive ("pid: command line"):
// every process that carries the run's marker (run_marker) in its
// environment, a prefix's own system programs left out. Waits up to
// `seconds` for them to go, as an ended tree takes a moment to disappear.
std::vector<std::string> processes_left(const Workspace& ws, double seconds = 10);

// "NAME=value" that every process of the workspace's runs carries in its
// environment (a server's sessions behind sshd do not).
std::string run_marker(const Workspace& ws);

// The build tree whose programs the tier runs, the Windows and the native
// build trees, and the source tree (Unix paths).
std::string build_dir();
std::string windows_build_dir();
std::string native_build_dir();
std::string source_dir();
// True when the Windows build tree holds that file ("winetools/taskkill.exe").
bool windows_build_has(const std::string& relative);

// "Z:\\..." form of a Unix path (made absolute first).
std::string windows_path(const std::string& unix_path);
// A Unix path as the tier's program takes it: the "Z:\\" form under Wine,
// the absolute path natively.
std::string host_path(const std::string& unix_path);
// Where the program makes its runs' temp folders (orvex/<pid>) for a temp
// base (Unix path): "<base>/orvex" under Wine, "<base>/orvex-<uid>/orvex"
// natively, where the base is TMPDIR.
std::string temp_root_under(const std::string& base);
// Backslashes as the tier's path separator.
std::string separators(const std::string& windows_path_text);
// Each lone LF turned into CR LF.
std::string crlf_lines(const std::string& text);

// Lines split at "\r\n" or "\n"; a final line end adds no empty line.
inline std::vector<std::string> lines(const std::string& text) { return shared::text_lines(text); }

// Ends outright (SIGKILL, as Task Manager's End task would) the workspace's
// running processes whose program, the first word of the command line, ends
// in `program` (tier().orvex), and nothing else: their children are left to
// fend for themselves. How many were killed.
int kill_outright(const Workspace& ws, const std::string& program);

// Runs with standard output a pipe of which only the first `bytes` are read
// before it is closed, as by a reader that goes away (a pager quit early);
// after_close runs then, while the program may still run. The result's out
// holds the bytes read.
RunResult run_reading_first(Workspace& ws, RunOptions options, std::size_t bytes,
                            const std::function<void()>& after_close = nullptr);

}  // namespace e2e
