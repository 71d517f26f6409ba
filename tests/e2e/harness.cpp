/*
 * Lays out simulated controllers as folders of text files, starts the program under test against
 * them as a child process, and gathers its exit status, output and leftover processes. A Workspace
 * owns one test's folder and its Controllers; start() turns RunOptions into arguments, an
 * environment and a forked child, and RunningProgram polls that child until wait() returns a
 * RunResult. The current Tier decides paths, program names, line ends and whether Wine runs the
 * program. Runs, native markers and isolated folders are noted in one mutex-guarded TestRecords,
 * which a gtest listener empties at each test's end. Make the Workspace before anything is put in
 * its folder, because its constructor wipes it.
 */
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "answer_names.h"

// The harness's own environment, which environment_for copies before it lays the run's values on
// top.
extern char** environ;

namespace e2e {
namespace fs = std::filesystem;

namespace {

// The first entry is the default when the environment names no tier. Callers keep pointers and
// references to these entries, which static storage keeps valid. An exit status holds one byte, so
// under Wine a Ctrl-C shows as 0xC000013A & 0xFF = 0x3A, which is 58, and natively as 128 + 2 =
// 130.
const Tier kTiers[] = {
    {.name = "wine",
     .wine = true,
     .orvex = "orvex.exe",
     .rsh = "rsh.exe",
     .plink = "plink.exe",
     .view = "view/orvex-view.exe",
     .separator = '\\',
     .windows_host = true,
     .lf_lines = false,
     .foreground_start = "cmd /C \"",
     .foreground_end = "\"",
     .type_command = "type ",
     .ctrl_c_exit = 0xC000013A & 0xFF,  // STATUS_CONTROL_C_EXIT's low byte
     .disk_full = "Disk full. (0x70)",
     .closed_pipe = "Pipe not connected.",
     .closed_pipe_code = " (0xe9)"},
    {.name = "native",
     .wine = false,
     .orvex = "orvex",
     .rsh = "rsh",
     .plink = "plink",
     .view = "view/orvex-view",
     .separator = '/',
     .windows_host = false,
     .lf_lines = true,
     .foreground_start = "",
     .foreground_end = "",
     .type_command = "cat ",
     .ctrl_c_exit = 128 + SIGINT,
     .disk_full = "No space left on device (0x1c)",
     .closed_pipe = "Broken pipe",
     .closed_pipe_code = " (0x20)"},
};

// Null means an unknown name, and the two callers treat it differently: tier_of_environment aborts
// the test program, tier_named throws.
const Tier* find_tier(const std::string& name) {
  for (const Tier& t : kTiers)
    if (name == t.name) return &t;
  return nullptr;
}

// An unset and an empty variable both mean the default tier. An unknown name aborts instead of
// falling back, since a misspelt tier would otherwise run the whole suite on the wrong one.
const Tier& tier_of_environment() {
  const char* named = std::getenv("ORVEX_E2E_TIER");
  if (named == nullptr || *named == '\0') return kTiers[0];
  const Tier* found = find_tier(named);
  if (found == nullptr) {
    std::fprintf(stderr, "e2e harness: unknown ORVEX_E2E_TIER %s\n", named);
    std::abort();
  }
  return *found;
}

// Null while the environment's choice holds. It is read without a lock, so it may change only
// while no other thread is asking for tier().
const Tier* overriding_tier = nullptr;

}  // namespace

// The environment is read once, at the first call, so a later change of the variable has no
// effect. The override is looked at on each call and wins while it is set.
const Tier& tier() {
  static const Tier& chosen = tier_of_environment();
  return overriding_tier != nullptr ? *overriding_tier : chosen;
}

const Tier& tier_named(const std::string& name) {
  const Tier* found = find_tier(name);
  if (found == nullptr) throw std::invalid_argument("no tier named " + name);
  return *found;
}

// Keeps the address of the given tier, which therefore has to outlive this object. Each object
// remembers the override it found, so nested ones unwind correctly when they are destroyed in
// reverse order.
OtherTier::OtherTier(const Tier& chosen) : previous_(overriding_tier) { overriding_tier = &chosen; }

OtherTier::~OtherTier() { overriding_tier = previous_; }

bool native_tier() { return !tier().wine; }

// Only a '\n' without a '\r' before it gains one, so "a\nb\r\n" becomes "a\r\nb\r\n" and a second
// pass changes nothing. Tests can then compare both tiers against the same text.
std::string crlf_lines(const std::string& text) {
  std::string turned;
  turned.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) turned += '\r';
    turned += text[i];
  }
  return turned;
}

// Replaces the names wherever they stand in the text, even inside a path: "rsh.exe c1" becomes
// "rsh c1" natively. Under Wine the text comes back as it was.
std::string tier_names(const std::string& windows_text) {
  if (tier().wine) return windows_text;
  static const std::pair<const char*, const char*> kNames[] = {
      {"orvex.exe", "orvex"}, {"rsh.exe", "rsh"}, {"plink.exe", "plink"}};
  std::string text = windows_text;
  for (const auto& [windows, native] : kNames) {
    const std::string from = windows;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
      text.replace(at, from.size(), native), at += std::strlen(native);
  }
  return text;
}

// Natively, rsh.exe c1 -l root:******** -n " qtree status " becomes rsh c1 -l 'root:********' -n '
// qtree status '. Double quotes turn into single ones, the masked word gains quotes of its own,
// and each backslash becomes a slash.
std::string command_form(const std::string& windows_line) {
  const std::string named = tier_names(windows_line);
  if (tier().wine) return named;
  // Word by word outside quotes: a masked password's '*' is no plain
  // character to sh, so that word stands in its quotes.
  std::string line;
  bool quoted = false;
  std::size_t word_start = 0;
  // Works on what was added to the line since word_start, so word_start has to be moved on after
  // each call and after each quote.
  auto close_word = [&] {
    const std::string word = line.substr(word_start);
    if (word.find('*') != std::string::npos) line.replace(word_start, word.size(), "'" + word + "'");
  };
  for (char c : named) {
    if (c == '"') {
      quoted = !quoted;
      line += '\'';
      // Moving the start past the quote keeps quoted text away from close_word, which would put a
      // second pair of quotes around a '*' in it.
      word_start = line.size();
      continue;
    }
    if (!quoted && c == ' ') {
      close_word();
      line += ' ';
      word_start = line.size();
      continue;
    }
    line += c == '\\' ? '/' : c;
  }
  // The last word has no space after it, so the loop has not closed it.
  if (!quoted) close_word();
  return line;
}

namespace {

// Used for both the version answer and the first line of the sysconfig answer; set_release changes
// only the version answer.
const char kDefaultRelease[] = "Quendal Release 7.2.3: Mon Jan  5 14:22:03 PST 2009";

// Makes the parent folders on demand, so callers can name a file several levels down in a tree
// that does not exist yet. Binary mode keeps "\n" and "\r\n" exactly as given.
void write_whole_file(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  if (!file) throw std::runtime_error("cannot write " + path);
}

// A file that is missing or cannot be opened reads as an empty string, which lets callers poll for
// a file without checking for it first.
std::string read_whole_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// The simulator's spelling of a command's answer file (tools/ctlsim/README.md).
std::string answer_file(const std::string& command) {
  return "answers/" + shared::answer_file_name(command);
}

// Leading slashes go, so that the path lands below the controller's own folder: "/etc/rc" gives
// "fs/etc/rc".
std::string tree_file(const std::string& controller_path) {
  std::string relative = controller_path;
  while (!relative.empty() && relative[0] == '/') relative.erase(0, 1);
  return "fs/" + relative;
}

// Different names can fall together here: "a b" and "a_b" both give "a_b". Workspaces in use at
// the same time need names that still differ after this, or one would wipe the other's folder. The
// cast is needed because isalnum is undefined for negative char values.
std::string safe_folder_name(const std::string& name) {
  std::string result = name;
  for (char& c : result)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
  return result;
}

std::string wine_prefix() { return windows_build_dir() + "/wineprefix"; }

// The native tier's programs find the simulator's clients first on PATH.
std::string native_path_variable() {
  const char* inherited = std::getenv("PATH");
  return native_build_dir() + "/simbin:" + (inherited != nullptr ? inherited : "/usr/bin:/bin");
}

std::string wine_path_variable() {
  return windows_path(windows_build_dir() + "/winetools") + ";" +
         windows_path(windows_build_dir() + "/simbin");
}

// Runs argv and waits; for the harness's own set-up steps.
int run_plain(const std::vector<std::string>& argv) {
  // Gives the program's exit status, 127 when it could not be executed, and -1 when the fork or
  // the wait failed or a signal ended it.
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit and not exit: the child must not run the parent's exit handlers or write out its copy
    // of the parent's buffered output.
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the running test made and ran, looked at when it ends.
struct RunAccount {
  std::string files;   // the run's .out and .err, without the ending
  long long ms = 0;
  std::string ending;  // "exit status 1", "killed by signal 9", "timed out"
  std::string start_failure;  // why it looks like one; empty when not
  std::string out, err, wine_messages;
};
// The mutex guards all three lists. Runs and workspaces add to them during a test, and the
// listener takes them away at its end.
struct TestRecords {
  std::mutex mutex;
  std::vector<std::string> prefixes;  // isolated ones (native: TMPDIRs), to end and remove
  std::vector<std::string> markers;   // native workspaces' run markers
  std::vector<RunAccount> runs;
};
TestRecords& test_records() {
  // Made at the first call, so it is ready whichever initialiser or test asks first.
  static TestRecords records;
  return records;
}

// Written by the harness's child when wine (natively: the program) cannot be executed.
const char kExecFailed[] = "e2e harness: the program could not be executed, errno ";

// Wine's error lines ("0024:err:module:import_dll ..."), taken out wherever
// they landed, even inside a line of the program's own.
std::string take_wine_messages(std::string& text) {
  std::string wine;
  std::size_t at = 0;
  while ((at = text.find(":err:", at)) != std::string::npos) {
    // The four characters before ":err:" have to be hexadecimal digits, Wine's thread id;
    // otherwise the text is the program's own and stays.
    std::size_t begin = at >= 4 ? at - 4 : 0;
    bool tid = at >= 4 && std::all_of(text.begin() + begin, text.begin() + at, [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!tid) {
      at += 5;
      continue;
    }
    std::size_t end = text.find('\n', at);
    // The newline goes with the message, so a line of the program that Wine cut in two joins up
    // again: "ab0024:err:x\ncd" becomes "abcd".
    end = end == std::string::npos ? text.size() : end + 1;
    wine += text.substr(begin, end - begin);
    text.erase(begin, end - begin);
    // What followed the message has moved to begin, so the search goes on from there; going on
    // from the old position could skip a message right behind it.
    at = begin;
  }
  return wine;
}

// A start that went wrong before the program could write a byte: wine not
// executed at all, or orvex (which always writes) ending unsuccessfully with
// nothing on either stream.
// Wine's own words when it could not start a process of the run, or its
// server died under it (orvex's children write them into its streams or the
// report): the line, or empty.
std::string wine_loader_failure(const RunResult& r) {
  // Standard error is searched before standard output, and within a stream the marks are tried in
  // their listed order, so the line returned need not be the earliest in the text.
  for (const std::string* text : {&r.err, &r.out}) {
    for (const char* mark : {"wine: failed to ", "wine: could not load ", "wineserver crashed"}) {
      const std::size_t at = text->find(mark);
      if (at == std::string::npos) continue;
      const std::size_t begin = text->rfind('\n', at);
      const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
      // When no newline follows, npos minus from is still more than what is left, and substr stops
      // at the end of the text.
      std::string line = text->substr(from, text->find('\n', at) - from);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
  }
  return "";
}

// Expects r.err with Wine's messages already moved to r.wine_messages, as wait() does it; left in
// place, they would make a silent stream look written to. An empty result means the start looks
// normal.
std::string start_failure_of(const std::string& program, const RunResult& r) {
  if (r.err.rfind(kExecFailed, 0) == 0) return "the harness could not execute wine";
  const std::string loader = wine_loader_failure(r);
  if (!loader.empty()) return "Wine failed under the run: " + loader;
  // Silence counts as a failed start only for orvex, since another program may well fail without a
  // word. A run that timed out had started, so it is left out too.
  if (program != "orvex.exe" || r.timed_out || r.exit_code == 0 || !r.out.empty() || !r.err.empty()) {
    return "";
  }
  return r.wine_messages.empty() ? "nothing on either stream, no message from Wine"
                                 : "nothing on either stream but Wine's messages";
}

// The limit counts bytes of the input, not of the result: "a\r\n" is three bytes and shows as five
// characters. The dots appear only when something was cut off.
std::string printable_start(const std::string& text, std::size_t bytes) {
  std::string shown;
  for (char c : text.substr(0, bytes)) {
    if (c == '\n') shown += "\\n";
    else if (c == '\r') shown += "\\r";
    else if (static_cast<unsigned char>(c) < 32) shown += '?';
    else shown += c;
  }
  return text.size() > bytes ? shown + "..." : shown;
}

// Ends every process of a prefix and waits for its server to go.
void end_wine_server(const std::string& prefix) {
  run_plain({"env", "WINEPREFIX=" + prefix, "wineserver", "-k"});
  // The wait matters because the prefix may be removed next, and a server still shutting down
  // could write into it.
  run_plain({"env", "WINEPREFIX=" + prefix, "wineserver", "-w"});
}

// Where the tests note their Wine start failures, for scripts/test.sh.
std::string start_failure_log() { return windows_build_dir() + "/e2e-work/wine-start-failures.log"; }

std::vector<std::string> end_processes_marked(const std::string& marker);

// At each test's end: a failed test tells how each of its runs ended, its
// start failures marked; its isolated prefixes go when it passed. What its
// native runs left running is ended, as a prefix's server ends its own, so
// that no later test meets it.
class TestEndCleanup : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& info) override {
    std::vector<std::string> prefixes;
    std::vector<std::string> markers;
    std::vector<RunAccount> runs;
    {
      // The lists are swapped out under the lock and worked on after it, so the slow killing and
      // deleting holds up nobody, and the next test begins with empty lists.
      TestRecords& records = test_records();
      std::lock_guard<std::mutex> lock(records.mutex);
      prefixes.swap(records.prefixes);
      markers.swap(records.markers);
      runs.swap(records.runs);
    }
    const bool failed = info.result()->Failed();
    const std::string name = std::string(info.test_suite_name()) + "." + info.name();
    if (failed) account_for(name, runs);
    // Processes are ended before the folders go, since one still running could write into a folder
    // while it is being removed.
    for (const std::string& marker : markers) {
      for (const std::string& ended : end_processes_marked(marker))
        std::printf("Ended at the test's end, left by its runs: %s\n", ended.c_str());
    }
    for (const std::string& prefix : prefixes) {
      if (tier().wine) end_wine_server(prefix);
      if (failed) {
        std::printf("%s kept for inspection: %s\n", tier().wine ? "Wine prefix" : "Temp folder",
                    prefix.c_str());
        // A kept folder has already left the records, so no later test end removes it.
        continue;
      }
      // With an error code, a removal that fails is passed over instead of throwing out of the
      // listener.
      std::error_code ignored;
      fs::remove_all(prefix, ignored);
      fs::remove(prefix + ".lock", ignored);
    }
    std::fflush(stdout);
  }

  static void account_for(const std::string& name, const std::vector<RunAccount>& runs) {
    for (const RunAccount& run : runs) {
      std::printf("e2e run %s: %s after %lld ms; standard output %zu bytes: \"%s\"; standard error "
                  "%zu bytes: \"%s\"\n",
                  run.files.c_str(), run.ending.c_str(), run.ms, run.out.size(),
                  printable_start(run.out, 300).c_str(), run.err.size(),
                  printable_start(run.err, 300).c_str());
      if (!run.wine_messages.empty()) {
        std::printf("Wine's messages of that run:\n%s", run.wine_messages.c_str());
      }
      if (run.start_failure.empty()) continue;
      const std::string line = "WINE START FAILURE: " + name + ": " + run.files + " (" +
                               run.ending + " after " + std::to_string(run.ms) + " ms, " +
                               run.start_failure + ")";
      std::printf("%s\n", line.c_str());
      // Append mode keeps the lines already there, from earlier failures and from other test
      // processes.
      std::ofstream log(start_failure_log(), std::ios::app);
      log << line << "\n";
    }
  }
};

// Set while static objects are initialised, so the listener is in place before the tests run and
// no test has to install it. Googletest owns an appended listener and deletes it, hence the bare
// new.
const bool kTestEndCleanupInstalled = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new TestEndCleanup);
  return true;
}();

// The prefix is made once per build tree; the script serialises callers.
void ensure_wine_prefix() {
  static std::once_flag once;
  // The script also checks that a prefix marked ready is whole.
  std::call_once(once, [] { run_plain({source_dir() + "/scripts/wine-prefix.sh", wine_prefix()}); });
}

// Quotes one argument, where needed, so that the C runtime's argument
// parsing gives it back unchanged (cmd /c mistakes needless quotes).
std::string quote_for_runtime(const std::string& arg) {
  // An empty argument needs its quotes, as without them it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special to the runtime only in front of a quote. There each is doubled and
    // one more escapes the quote, so one backslash and a quote become three backslashes and a
    // quote; elsewhere they are copied as counted.
    if (c == '"') quoted.append(backslashes * 2 + 1, '\\');
    else quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

// Escapes a command-line text for a line of a batch file: every character
// that cmd treats specially is taken literally, so cmd never sees a quote
// and hands the text on as it is.
std::string escape_for_batch(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    // In a batch file a caret does not protect '%', only doubling does. The other special
    // characters take a caret, so "a b"& becomes ^"a b^"^&.
    if (c == '%') escaped += "%%";
    else if (std::string("^&|<>()\"").find(c) != std::string::npos) escaped += std::string("^") + c;
    else escaped += c;
  }
  return escaped;
}

std::string resolve_program(const std::string& program) {
  const std::string named = program.empty() ? tier().orvex : program;
  const std::string in_tree = build_dir() + "/" + named;
  // A program of the build tree wins over one of the same name elsewhere. Wine is given its
  // Windows path.
  if (fs::is_regular_file(in_tree)) return tier().wine ? windows_path(in_tree) : in_tree;
  if (tier().wine || named.find('/') != std::string::npos) return named;
  // The run's PATH, not the harness's own: the simulator's clients first.
  std::stringstream folders(native_path_variable());
  // execvpe would search the PATH of the calling process, not the one in the environment it is
  // given, so the search is done here and a full path handed on. A name found nowhere is returned
  // as it is, and the exec then reports the error.
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && access((folder + "/" + named).c_str(), X_OK) == 0) return folder + "/" + named;
  }
  return named;
}

bool holds_non_ascii(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 0x7f) return true;
  }
  return false;
}

// Wine's cmd reads a batch file in the OEM code page, which would change an
// argument outside ASCII: such an argument travels in a variable of the
// (UTF-8) Unix environment, named in the file, and is handed on whole.
std::string batch_argument(const std::string& arg, size_t position,
                           std::map<std::string, std::string>* passed) {
  if (!holds_non_ascii(arg)) return escape_for_batch(quote_for_runtime(arg));
  // cmd expands the variable before it parses the line, so syntax inside the value could not be
  // escaped. A backslash at the end would escape the closing quote. The argument holds a non-ASCII
  // character here, so it is not empty and back() is valid.
  if (arg.find_first_of("\"%&|<>^\r\n") != std::string::npos || arg.back() == '\\') {
    throw std::invalid_argument("an argument outside ASCII cannot hold cmd's syntax: " + arg);
  }
  // The position keeps the names apart: the argument at index 2 travels as ORVEX_E2E_ARG_2. The
  // caller has to put the collected pairs into the run's environment, or the names expand to
  // nothing useful.
  const std::string name = "ORVEX_E2E_ARG_" + std::to_string(position);
  (*passed)[name] = arg;
  return "\"%" + name + "%\"";
}

std::string batch_file(const RunOptions& options, const std::string& program,
                       std::map<std::string, std::string>* passed) {
  std::string text = "@echo off\r\n";
  for (const auto& [name, value] : options.windows_env) {
    // Each entry becomes a line of the form set "name=value", which a quote or line break would
    // end early and an '=' in the name would split in the wrong place.
    if (value.find_first_of("\"\r\n") != std::string::npos || name.find_first_of("\"=\r\n") != std::string::npos)
      throw std::invalid_argument("windows_env entry cannot be set by a batch file: " + name);
    std::string escaped_value;
    for (char c : value) escaped_value += c == '%' ? std::string("%%") : std::string(1, c);
    text += "set \"" + name + "=" + escaped_value + "\"\r\n";
  }
  std::string line = escape_for_batch(quote_for_runtime(program));
  for (size_t i = 0; i < options.args.size(); ++i) {
    line += " " + batch_argument(options.args[i], i, passed);
  }
  text += line + "\r\n";
  // cmd expands a line when it reaches it, so this is the code the program has just left, and it
  // becomes the exit status of cmd.
  text += "exit /b %errorlevel%\r\n";
  return text;
}

// A map, so that a later value replaces an earlier one of the same name. The layers go from weak
// to strong: the harness's own environment, the tier's settings, the simulator's, natively
// windows_env, and last options.env.
std::vector<std::string> environment_for(const Workspace& ws, const RunOptions& options) {
  std::map<std::string, std::string> values;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    size_t equals = text.find('=');
    if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
  }
  if (tier().wine) {
    values["WINEPREFIX"] = wine_prefix();
    // Wine's errors of loading and starting a process only: they tell why a
    // start failed, and the harness takes them out of what the tests compare.
    // Others (a desktop without a display, on every new server) would reach
    // the error logs that children's standard error is sent to.
    values["WINEDEBUG"] = "-all,err+module,err+virtual,err+process,err+seh,err+server,err+ntdll";
    values["WINEDLLOVERRIDES"] = "mscoree,mshtml=";
    values["WINEPATH"] = wine_path_variable();
  } else {
    values["PATH"] = native_path_variable();
    // The tests' runs share a temp base of the build tree's, as the Wine
    // tier's share their prefix's.
    values["TMPDIR"] = native_build_dir() + "/e2e-tmp/shared";
    fs::create_directories(values["TMPDIR"]);
    const std::string marker = run_marker(ws);
    // Split at the first '=', since the workspace path behind it may hold more of them.
    values[marker.substr(0, marker.find('='))] = marker.substr(marker.find('=') + 1);
  }
  // Under Wine this entry is also the one run_marker names. The two have to be spelt alike, or
  // processes_left finds nothing of the run.
  values["ORVEX_CTLSIM_ROOT"] = host_path(ws.controllers_path());
  std::ostringstream scale;
  scale << options.sim_time_scale;
  values["ORVEX_CTLSIM_TIME_SCALE"] = scale.str();
  // As a batch file sets them under Wine: over the harness's own.
  for (const auto& [name, value] : tier().wine ? std::map<std::string, std::string>() : options.windows_env) {
    // Natively "tmp" means TMPDIR, and "computername" is left out because start() sets it as the
    // child's host name.
    if (name == "tmp") values["TMPDIR"] = value;
    else if (name != "computername") values[name] = value;
  }
  // Last, so that a run's own WINEPREFIX from an isolation replaces the shared one set above.
  for (const auto& [name, value] : options.env) values[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : values) result.push_back(name + "=" + value);
  return result;
}

// Each test's Wine programs, and the server of a prefix they start, run on
// one processor: a child's start is many round trips to the server, each a
// wake-up elsewhere when spread (bench/RESULTS.md: the tier is faster so).
// The processor is chosen by the test's process id, so that tests side by
// side spread. ORVEX_TEST_PIN=0 leaves them unpinned. -1: unpinned.
int processor_for_this_test() {
  const char* pin = std::getenv("ORVEX_TEST_PIN");
  if (pin != nullptr && std::string(pin) == "0") return -1;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
  std::vector<int> processors;
  for (int k = 0; k < CPU_SETSIZE; ++k)
    if (CPU_ISSET(k, &allowed)) processors.push_back(k);
  if (processors.empty()) return -1;
  // Chosen from the processors this process may use, not from all of the machine's: with 2, 3 and
  // 6 allowed, process id 1001 gives index 1001 % 3 = 2, processor 6.
  return processors[static_cast<std::size_t>(getpid()) % processors.size()];
}

}  // namespace

// ---------------------------------------------------------------- Controller

Controller::Controller(const std::string& folder, const std::string& host)
    : folder_(folder), host_(host) {
  // A whole working controller is written at once, so a test states only what differs. The setters
  // write straight to disk, and a later call replaces what these defaults left in the same file.
  fs::create_directories(folder_);
  set_release(kDefaultRelease);
  set_help_style(HelpStyle::kStatit);
  set_login("root");
  set_licences({"nfs"});
  set_processors(4);
  set_tanvels({});
  set_vifs({});
  set_volumes({{"vol0", false}});
  write_etc("hosts", "127.0.0.1 localhost\n10.0.0.5 " + host + " " + host + "-e0a\n");
  write_etc("rc", "hostname " + host + "\nifconfig e0a `hostname`-e0a mediatype auto\nroute add default 10.0.0.1 1\n");
  write_etc("exports", "/vol/vol0 -sec=sys,rw,anon=0\n");
  write_etc("log/messages", "Mon Jan  5 14:22:03 PST [" + host + ": kern.uptime:info]: 2:22pm up 3 days\n");
}

void Controller::write(const std::string& relative, const std::string& content) const {
  write_whole_file(folder_ + "/" + relative, content);
}

// For the fault files, where each call adds a line of its own to those of earlier calls.
void Controller::append(const std::string& relative, const std::string& content) const {
  fs::create_directories(fs::path(folder_ + "/" + relative).parent_path());
  std::ofstream file(folder_ + "/" + relative, std::ios::binary | std::ios::app);
  file << content;
}

// Rewrites the file from the whole list, one login a line, with the password after a space or left
// off when it is empty.
void Controller::write_users() const {
  std::string text;
  for (const auto& [login, password] : logins_)
    text += password.empty() ? login + "\n" : login + " " + password + "\n";
  write("users", text);
}

Controller& Controller::set_release(const std::string& version_text) {
  std::string text = version_text;
  if (text.empty() || text.back() != '\n') text += '\n';
  return set_answer("version", text);
}

Controller& Controller::set_help_style(HelpStyle style) {
  const char* word = style == HelpStyle::kStatit ? "statit" : style == HelpStyle::kPriv ? "priv" : "none";
  write("help_style", std::string(word) + "\n");
  return *this;
}

// Forgets the logins set before, the constructor's root included; add_login keeps them.
Controller& Controller::set_login(const std::string& login, const std::string& password) {
  logins_.clear();
  return add_login(login, password);
}

Controller& Controller::add_login(const std::string& login, const std::string& password) {
  logins_.emplace_back(login, password);
  write_users();
  return *this;
}

Controller& Controller::set_key(const std::string& key_content_or_path) {
  write("key", key_content_or_path + "\n");
  return *this;
}

// The services given get code numbers counting up from 1234567; those of the fixed list that were
// not given are written as not licensed. With {"nfs"} the answer holds one licensed line and five
// unlicensed ones.
Controller& Controller::set_licences(const std::vector<std::string>& services) {
  std::string text;
  int code = 1234567;
  for (const std::string& service : services)
    text += "\t" + service + " site " + std::to_string(code++) + "\n";
  for (const char* absent : {"cifs", "fcp", "iscsi", "fennmark", "tanvel"}) {
    bool given = false;
    for (const std::string& service : services) given = given || service == absent;
    if (!given) text += "\t" + std::string(absent) + " not licensed\n";
  }
  return set_answer("license", text);
}

Controller& Controller::set_load(const std::string& text) {
  write("load", text);
  return *this;
}

Controller& Controller::set_processors(int count) {
  std::string text = "\t" + std::string(kDefaultRelease) + "\n";
  text += "\tSystem ID: 0084190417 (" + host_ + ")\n";
  text += "\tSystem Serial Number: 1071234 (" + host_ + ")\n";
  text += "\tSystem Rev: B0\n";
  text += "\tProcessors: " + std::to_string(count) + "\n";
  text += "\tslot 0: System Board 2.2 GHz (System Board XVI F4)\n";
  return set_answer("sysconfig", text);
}

Controller& Controller::set_tanvels(const std::vector<Tanvel>& tanvels) {
  auto status_line = [](const std::string& name) {
    std::string line = name;
    // Pads the name to 33 columns, so "tanvel0" with its 7 characters gets 26 spaces. A name of 33
    // or more still gets one, which keeps it apart from the status word.
    line.append(name.size() < 33 ? 33 - name.size() : 1, ' ');
    return line + "running\n";
  };
  // Present in both answers whatever the caller passes, so an empty list still gives one entry.
  std::string status = status_line("tanvel0");
  std::string detailed = status_line("tanvel0") +
                         "   ipspace: default-ipspace\n"
                         "   IP address: 10.0.0.5 [e0a]\n"
                         "   Path: / [/etc]\n";
  int address = 10;
  for (const Tanvel& tanvel : tanvels) {
    ++address;
    status += status_line(tanvel.name);
    detailed += status_line(tanvel.name) + "   ipspace: default-ipspace\n" +
                "   IP address: 10.0.0." + std::to_string(address) + " [e0a]\n" +
                "   Path: " + tanvel.path + " [/etc]\n" +
                "   UUID: 6f3a09c2-2b11-11de-8c30-00a098" + std::to_string(100000 + address) + "\n";
  }
  set_answer("tanvel status", status);
  return set_answer("tanvel status -r", detailed);
}

// Without names the answer is empty altogether; even the line of defaults is left out.
Controller& Controller::set_vifs(const std::vector<std::string>& names) {
  std::string text = names.empty() ? std::string()
                                   : "default: transmit 'IP Load balancing', VIF Type 'multi_mode', fail 'log'\n";
  for (const std::string& name : names)
    text += name + ": 2 links, transmit 'IP Load balancing', VIF Type 'multi_mode' fail 'default'\n" +
            "\t VIF Status\tUp\tAddr_set\n";
  return set_answer("vif status", text);
}

Controller& Controller::set_volumes(const std::vector<Volume>& volumes) {
  std::string text;
  for (const Volume& volume : volumes) {
    text += "options.vols." + volume.name + ".fennmarked=" + (volume.fennmarked ? "on" : "off") + "\n";
    text += "options.vols." + volume.name + ".nosnap=off\n";
  }
  return set_answer("registry walk options.vols", text);
}

Controller& Controller::set_answer(const std::string& command, const std::string& text) {
  write(answer_file(command), text);
  return *this;
}

// Takes the file away, where set_answer with an empty text would leave an empty file. Removing one
// that is not there does no harm.
Controller& Controller::remove_answer(const std::string& command) {
  fs::remove(folder_ + "/" + answer_file(command));
  return *this;
}

Controller& Controller::write_etc(const std::string& relative, const std::string& content) {
  return write_tree_file("/etc/" + relative, content);
}

Controller& Controller::write_tree_file(const std::string& controller_path, const std::string& content) {
  write(tree_file(controller_path), content);
  return *this;
}

Controller& Controller::remove_tree_path(const std::string& controller_path) {
  fs::remove_all(folder_ + "/" + tree_file(controller_path));
  return *this;
}

bool Controller::tree_file_exists(const std::string& controller_path) const {
  return fs::is_regular_file(folder_ + "/" + tree_file(controller_path));
}

// Patterns add up over calls. Since the file is written at once, a test can also add one while its
// run is going, as the hang tests do just before a Ctrl-C.
Controller& Controller::hang(const std::string& pattern) {
  append("faults/hang", pattern + "\n");
  return *this;
}

Controller& Controller::slow(const std::string& pattern, double simulated_seconds) {
  std::ostringstream line;
  line << simulated_seconds << " " << pattern << "\n";
  append("faults/slow", line.str());
  return *this;
}

Controller& Controller::greeting(const std::string& text) {
  write("faults/greeting", text + "\n");
  return *this;
}

Controller& Controller::huge(const std::string& pattern, long lines) {
  append("faults/huge", std::to_string(lines) + " " + pattern + "\n");
  return *this;
}

// The process ids are read from file names in the state folder, "hanging-4711" giving 4711. Names
// with ".tmp" are skipped, as stoi would read a number from them as well. A state folder that does
// not exist gives an empty list.
std::vector<int> Controller::hanging_pids() const {
  std::vector<int> pids;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder_ + "/state", error)) {
    std::string name = entry.path().filename().string();
    const std::string prefix = "hanging-";
    if (name.compare(0, prefix.size(), prefix) == 0 && name.find(".tmp") == std::string::npos)
      pids.push_back(std::stoi(name.substr(prefix.size())));
  }
  return pids;
}

Controller& Controller::read_stdin() {
  write("faults/read_stdin", "");
  return *this;
}

std::map<int, std::string> Controller::stdin_received() const {
  std::map<int, std::string> received;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder_ + "/state", error)) {
    std::string name = entry.path().filename().string();
    const std::string prefix = "stdin-";
    if (name.compare(0, prefix.size(), prefix) == 0 && name.find(".tmp") == std::string::npos)
      received[std::stoi(name.substr(prefix.size()))] = read_whole_file(entry.path().string());
  }
  return received;
}

// ----------------------------------------------------------------- Workspace

Workspace::Workspace(const std::string& name)
    : path_(build_dir() + "/e2e-work/" + safe_folder_name(name)) {
  if (!tier().wine) {
    TestRecords& records = test_records();
    std::lock_guard<std::mutex> lock(records.mutex);
    // The added NUL matches the one that ends an entry in a process's environment. Without it the
    // marker of Hang_StatsStop would also match the processes of Hang_StatsStopCtrlC.
    records.markers.push_back(run_marker(*this) + '\0');
  }
  // Clears what an earlier run of the same test left, so that old output or state files cannot be
  // taken for this run's.
  fs::remove_all(path_);
  fs::create_directories(path_ + "/controllers");
  fs::create_directories(path_ + "/.e2e");
}

std::string Workspace::windows_path() const { return e2e::windows_path(path_); }

std::string Workspace::host_path(const std::string& relative) const {
  std::string joined = e2e::host_path(path_);
  if (relative.empty()) return joined;
  std::string below = relative;
  for (char& c : below)
    if (c == '/' || c == '\\') c = tier().separator;
  return joined + tier().separator + below;
}

std::string Workspace::controllers_path() const { return path_ + "/controllers"; }

Controller& Workspace::controller(const std::string& host) {
  // Asking again for the same host gives the same object, with its settings kept. The objects are
  // held by pointer, so references handed out stay valid as more controllers are added.
  auto found = controllers_.find(host);
  if (found != controllers_.end()) return *found->second;
  // The simulator's folder of an IPv6 host spells each ':' as '_'.
  std::string folder = host;
  std::replace(folder.begin(), folder.end(), ':', '_');
  auto made = std::make_unique<Controller>(controllers_path() + "/" + folder, host);
  return *controllers_.emplace(host, std::move(made)).first->second;
}

void Workspace::write_file(const std::string& relative, const std::string& content) {
  write_whole_file(path_ + "/" + relative, content);
}

std::string Workspace::read_file(const std::string& relative) const {
  return read_whole_file(path_ + "/" + relative);
}

bool Workspace::exists(const std::string& relative) const { return fs::exists(path_ + "/" + relative); }

// Counted up for each run, so that a second run in the workspace does not overwrite the first
// one's output files.
std::string Workspace::next_run_base() { return path_ + "/.e2e/run" + std::to_string(++runs_); }

// ------------------------------------------------------------ RunningProgram

RunningProgram::RunningProgram(pid_t pid, std::string out_path, std::string err_path,
                               std::string program)
    : pid_(pid), out_path_(std::move(out_path)), err_path_(std::move(err_path)),
      program_(std::move(program)) {}

RunningProgram::RunningProgram(RunningProgram&& other) noexcept
    : pid_(other.pid_), started_(other.started_), status_(other.status_), done_(other.done_),
      out_path_(std::move(other.out_path_)), err_path_(std::move(other.err_path_)),
      program_(std::move(other.program_)) {
  // Marks the moved-from object as finished; its destructor would otherwise kill the run that now
  // belongs to the new one.
  other.done_ = true;
}

// A test that leaves early, by a failed ASSERT for instance, ends its run here. The negative id
// reaches the whole process group that start() made, so children in that group go as well.
RunningProgram::~RunningProgram() {
  if (done_ || pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  reap(true);
}

// Once the child has been collected its id may be given to another process, so done_ stops any
// further wait. An error from waitpid also counts as finished, or the polling loops would wait for
// a child that is no longer there.
bool RunningProgram::reap(bool block) {
  if (done_) return true;
  pid_t got = waitpid(pid_, &status_, block ? 0 : WNOHANG);
  if (got == pid_ || got < 0) done_ = true;
  return done_;
}

bool RunningProgram::running() { return pid_ > 0 && !reap(false); }

// Signals the program alone and not its group, so whether its children end depends on how the
// program handles the signal. The done_ check keeps the signal from an id that may have been
// reused.
void RunningProgram::interrupt() {
  if (pid_ > 0 && !done_) kill(pid_, SIGINT);
}

// Reads the file from its beginning each time and cleans it as wait() does, so the same expected
// text fits both.
std::string RunningProgram::err_so_far() const {
  std::string err = read_whole_file(err_path_);
  if (tier().wine) take_wine_messages(err);
  return tier().lf_lines ? crlf_lines(err) : err;
}

// Only ever lengthens the time allowed: "2.5" gives 2.5, while "0.5", a word that is no number, or
// an unset variable gives 1.
double host_time_factor() {
  const char* text = std::getenv("ORVEX_TEST_TIME_FACTOR");
  double factor = text != nullptr ? std::atof(text) : 1.0;
  return factor > 1.0 ? factor : 1.0;
}

// Ten rounds a second, so 3 seconds are 30 rounds at factor 1. The text is looked for before the
// program's state, so a line from a program that has already ended still counts.
bool RunningProgram::wait_for_err(const std::string& text, int seconds) {
  const int rounds = static_cast<int>(seconds * 10 * host_time_factor());
  for (int i = 0; i < rounds; ++i) {
    if (err_so_far().find(text) != std::string::npos) return true;
    if (!running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

RunResult RunningProgram::wait(double timeout_seconds) {
  RunResult result;
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration<double>(timeout_seconds * host_time_factor());
  while (pid_ > 0 && !reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // The whole group is killed, because a child left behind could go on writing to the output
      // files read below. The blocking reap after it returns soon, as SIGKILL cannot be caught.
      kill(-pid_, SIGKILL);
      reap(true);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Only a normal exit sets the code; after a signal or a time-out it keeps the value RunResult
  // starts with.
  if (pid_ > 0 && !result.timed_out && WIFEXITED(status_)) result.exit_code = WEXITSTATUS(status_);
  result.out_bytes = read_whole_file(out_path_);
  result.err_bytes = read_whole_file(err_path_);
  result.out = result.out_bytes;
  result.err = result.err_bytes;
  // Wine's messages are taken out first, because start_failure_of judges whether what remains is
  // empty. out_bytes and err_bytes keep the raw text.
  if (tier().wine) {
    result.wine_messages = take_wine_messages(result.err);
    result.start_failure = start_failure_of(program_, result);
  } else if (result.err.rfind(kExecFailed, 0) == 0) {
    result.start_failure = "the harness could not execute the program";
  }
  if (tier().lf_lines) {
    result.out = crlf_lines(result.out);
    result.err = crlf_lines(result.err);
  }
  note_run(result);
  return result;
}

void RunningProgram::note_run(const RunResult& result) const {
  RunAccount run;
  run.files = out_path_.substr(0, out_path_.size() - std::string(".out").size());
  run.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  started_)
               .count();
  // Asked first, since a timed-out run was killed by the harness itself and would otherwise be
  // reported as killed by signal 9.
  if (result.timed_out) run.ending = "timed out";
  else if (WIFSIGNALED(status_)) run.ending = "killed by signal " + std::to_string(WTERMSIG(status_));
  else run.ending = "exit status " + std::to_string(result.exit_code);
  run.start_failure = result.start_failure;
  run.out = result.out;
  run.err = result.err;
  run.wine_messages = result.wine_messages;
  TestRecords& records = test_records();
  std::lock_guard<std::mutex> lock(records.mutex);
  records.runs.push_back(std::move(run));
}

// ------------------------------------------------------------------- running

RunningProgram start(Workspace& ws, const RunOptions& options) {
  if (tier().wine) ensure_wine_prefix();
  std::string base = ws.next_run_base();
  std::string program = resolve_program(options.program);
  std::vector<std::string> argv = {"wine"};
  // A copy, so that the variables carrying non-ASCII arguments can be added without changing the
  // caller's options.
  RunOptions effective = options;
  if (!tier().wine) {
    argv = {program};
    argv.insert(argv.end(), options.args.begin(), options.args.end());
  } else if (options.windows_env.empty()) {
    argv.push_back(program);
    argv.insert(argv.end(), options.args.begin(), options.args.end());
  } else {
    // Wine takes a batch file only when Windows variables have to be set; otherwise the program is
    // started directly and no cmd parses its arguments.
    std::map<std::string, std::string> passed;
    write_whole_file(base + ".bat", batch_file(options, program, &passed));
    for (const auto& [name, value] : passed) effective.env[name] = value;
    argv.insert(argv.end(), {"cmd", "/c", windows_path(base + ".bat")});
  }
  std::vector<std::string> env = environment_for(ws, effective);
  std::string out_path = base + ".out";
  std::string err_path = base + ".err";

  // Everything the child needs is built before fork: after it, only calls
  // that are safe in a child of a threaded process.
  std::vector<char*> child_argv;
  // These pointers lead into the strings of argv, and those below into env, so neither vector may
  // change between here and the fork.
  for (std::string& arg : argv) child_argv.push_back(arg.data());
  child_argv.push_back(nullptr);
  std::vector<char*> child_env;
  for (std::string& entry : env) child_env.push_back(entry.data());
  child_env.push_back(nullptr);
  std::string cwd = ws.path();
  std::string out_target = options.stdout_path.empty() ? out_path : options.stdout_path;
  // Made even when the output goes elsewhere, so that wait() finds an empty file and not an old
  // one.
  write_whole_file(out_path, "");
  int closed_pipe[2] = {-1, -1};
  if (options.stdout_closed_pipe && pipe(closed_pipe) != 0) throw std::runtime_error("pipe failed");
  // With the read end closed before the fork, the run's very first write to standard output
  // already meets a broken pipe.
  if (closed_pipe[0] >= 0) close(closed_pipe[0]);
  std::string in_path = options.stdin_file.empty() ? "/dev/null" : options.stdin_file;
  const int pinned = tier().wine ? processor_for_this_test() : -1;
  const bool wine = tier().wine;
  // Natively the host's name is the run's own: a UTS namespace of its own.
  const auto named_host = options.windows_env.find("computername");
  const std::string host_name =
      wine || named_host == options.windows_env.end() ? std::string() : named_host->second;

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Parent and child both set the group, as either may run first. Whichever does, kill(-pid)
    // reaches the group as soon as start() has returned.
    setpgid(0, 0);
    int in = open(in_path.c_str(), O_RDONLY);
    int out = closed_pipe[1] >= 0 ? closed_pipe[1]
                                  : open(out_target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 stands for a failed set-up of files or folder, 127 further down for a program that could
    // not be executed.
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Wine maps its shared user data at a fixed address; a randomly placed
    // mapping there now and then makes a start fail with "failed to map the
    // shared user data: c0000018" (seen in full test runs). A fixed layout,
    // which every process of the run inherits, takes that chance away.
    if (wine) personality(ADDR_NO_RANDOMIZE);
    // The name is set only once the child has a namespace of its own, so the machine's name stays
    // untouched. Where unshare is refused, the run keeps the host's name.
    if (!host_name.empty() && unshare(CLONE_NEWUTS) == 0) sethostname(host_name.data(), host_name.size());
    if (pinned >= 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(pinned, &one);
      sched_setaffinity(0, sizeof one, &one);
    }
    execvpe(child_argv[0], child_argv.data(), child_env.data());
    const int error = errno;
    char digits[16];
    int n = 0;
    // Digits come out last first, so errno 13 is stored as '3', '1' and written backwards below.
    // The test for n == 0 makes a zero still print one digit.
    for (int e = error > 0 ? error : 0; n == 0 || e > 0; e /= 10) digits[n++] = static_cast<char>('0' + e % 10);
    ssize_t ignored = write(2, kExecFailed, sizeof kExecFailed - 1);
    while (n > 0) ignored = write(2, &digits[--n], 1);
    ignored = write(2, "\n", 1);
    (void)ignored;
    _exit(127);
  }
  setpgid(pid, pid);
  if (closed_pipe[1] >= 0) close(closed_pipe[1]);
  // The name is passed on as the caller gave it, not as resolved, because start_failure_of
  // compares it with plain "orvex.exe".
  return RunningProgram(pid, out_path, err_path, options.program.empty() ? tier().orvex : options.program);
}

RunResult run(Workspace& ws, const RunOptions& options) {
  return start(ws, options).wait(options.timeout_seconds);
}

std::string isolated_wine_prefix(const std::string& name) {
  std::string prefix =
      windows_build_dir() + "/wineprefix-" + name + "-" + std::to_string(static_cast<long>(getpid()));
  // A copy of the tests' own prefix: quicker and surer than a wineboot.
  run_plain({source_dir() + "/scripts/wine-prefix.sh", prefix, wine_prefix()});
  TestRecords& records = test_records();
  std::lock_guard<std::mutex> lock(records.mutex);
  // Asking twice for the same name in one process gives the same prefix; recorded once, it is also
  // ended and removed once.
  if (std::find(records.prefixes.begin(), records.prefixes.end(), prefix) == records.prefixes.end()) {
    records.prefixes.push_back(prefix);
  }
  return prefix;
}

namespace {

// A TMPDIR of a native run's own, recorded as an isolated prefix is.
std::string isolated_temp_folder(const std::string& name) {
  std::string folder =
      native_build_dir() + "/e2e-tmp/" + name + "-" + std::to_string(static_cast<long>(getpid()));
  fs::create_directories(folder);
  TestRecords& records = test_records();
  std::lock_guard<std::mutex> lock(records.mutex);
  if (std::find(records.prefixes.begin(), records.prefixes.end(), folder) == records.prefixes.end()) {
    records.prefixes.push_back(folder);
  }
  return folder;
}

}  // namespace

// Puts a further run into an isolation made earlier and leaves its temp folder as it is, whereas
// isolate_run empties it.
void use_isolation(RunOptions& options, const IsolatedRun& run) {
  if (tier().wine) options.env["WINEPREFIX"] = run.prefix;
  else options.windows_env["tmp"] = run.prefix;
}

IsolatedRun isolate_run(RunOptions& options, const std::string& name) {
  IsolatedRun run;
  if (!tier().wine) {
    run.prefix = isolated_temp_folder(name);
    options.windows_env["tmp"] = run.prefix;
    run.temp_root = temp_root_under(run.prefix);
    std::error_code ignored;
    // An earlier isolation with the same name may have left files here, which a test would count
    // as this run's.
    fs::remove_all(run.temp_root, ignored);
    return run;
  }
  run.prefix = isolated_wine_prefix(name);
  options.env["WINEPREFIX"] = run.prefix;
  const char* user = std::getenv("USER");
  run.temp_root =
      run.prefix + "/drive_c/users/" + (user != nullptr ? user : "root") + "/Temp/orvex";
  std::error_code ignored;
  fs::remove_all(run.temp_root, ignored);
  return run;
}

const char kHandlerLines[] =
    "Caught signal; quitting...\r\nKilling background processes...\r\n"
    "Appending error log...\r\nDone!\r\n";

std::string handler_lines(const std::string& err) {
  std::size_t caught = err.find("Caught signal; quitting...\r\n");
  return caught == std::string::npos ? std::string() : err.substr(caught);
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder that does not exist counts as empty, so a check that nothing is left also passes when
// the run removed the folder itself. The order of the names is not fixed.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string windows_build_dir() { return ORVEX_WINDOWS_BUILD_DIR; }

std::string native_build_dir() { return ORVEX_NATIVE_BUILD_DIR; }

std::string build_dir() { return tier().wine ? windows_build_dir() : native_build_dir(); }

// An environment entry that the run's processes inherit and by which processes_now knows them. It
// has to agree letter for letter with what environment_for sets. Callers add a NUL so that only
// the whole entry matches.
std::string run_marker(const Workspace& ws) {
  if (tier().wine) return "ORVEX_CTLSIM_ROOT=" + windows_path(ws.controllers_path());
  return "ORVEX_E2E_WORKSPACE=" + ws.path();
}

std::string source_dir() { return ORVEX_SOURCE_DIR; }

bool windows_build_has(const std::string& relative) {
  return fs::is_regular_file(windows_build_dir() + "/" + relative);
}

// Wine's drive Z: shows the Unix root. The path is made absolute and tidied before the slashes
// turn, so "/home/t/../x" gives "Z:\home\x".
std::string windows_path(const std::string& unix_path) {
  std::string absolute = fs::absolute(unix_path).lexically_normal().string();
  for (char& c : absolute)
    if (c == '/') c = '\\';
  return "Z:" + absolute;
}

std::string temp_root_under(const std::string& base) {
  if (tier().wine) return base + "/orvex";
  return base + "/orvex-" + std::to_string(static_cast<long>(geteuid())) + "/orvex";
}

std::string separators(const std::string& windows_path_text) {
  std::string text = windows_path_text;
  for (char& c : text)
    if (c == '\\') c = tier().separator;
  return text;
}

std::string host_path(const std::string& unix_path) {
  if (tier().wine) return windows_path(unix_path);
  return fs::absolute(unix_path).lexically_normal().string();
}

namespace {

// Gives an empty string for a process that has gone meanwhile or may not be read; processes_now
// then finds no marker in it and passes on.
std::string proc_file(const std::string& pid, const char* name) {
  std::ifstream in("/proc/" + pid + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Started by the prefix for itself, by whichever program came first.
bool wine_system_program(const std::string& cmdline) {
  static const char* const kNames[] = {"wineserver", "services.exe", "winedevice.exe",
                                       "plugplay.exe", "explorer.exe", "svchost.exe",
                                       "rpcss.exe", "conhost.exe", "wineboot.exe"};
  for (const char* name : kNames)
    if (cmdline.find(name) != std::string::npos) return true;
  return false;
}

std::vector<std::string> processes_now(const std::string& marker) {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* e = readdir(proc)) {
    std::string pid = e->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (proc_file(pid, "environ").find(marker) == std::string::npos) continue;
    std::string cmdline = proc_file(pid, "cmdline");
    for (char& c : cmdline)
      if (c == '\0') c = ' ';
    // A zombie has no command line: it is gone but for its parent's wait.
    if (cmdline.empty() || (tier().wine && wine_system_program(cmdline))) continue;
    // The form "id: command line" is relied on by end_processes_marked and kill_outright, which
    // cut the id off at the first ": ".
    found.push_back(pid + ": " + cmdline);
  }
  closedir(proc);
  return found;
}

std::vector<std::string> end_processes_marked(const std::string& marker) {
  std::vector<std::string> ended;
  for (const std::string& found : processes_now(marker)) {
    // Lists only those the signal reached; a process that ended after the search is left out.
    if (kill(static_cast<pid_t>(std::stol(found.substr(0, found.find(": ")))), SIGKILL) == 0)
      ended.push_back(found);
  }
  return ended;
}

}  // namespace

std::vector<std::string> processes_left(const Workspace& ws, double seconds) {
  const std::string marker = run_marker(ws) + '\0';
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  for (;;) {
    std::vector<std::string> found = processes_now(marker);
    // Looks at least once, even with no time given, and returns as soon as nothing is left. What
    // it returns at the deadline is what was still running then.
    if (found.empty() || std::chrono::steady_clock::now() >= deadline) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

int kill_outright(const Workspace& ws, const std::string& program) {
  const std::string marker = run_marker(ws) + '\0';
  int killed = 0;
  for (const std::string& found : processes_now(marker)) {
    std::size_t colon = found.find(": ");
    std::string line = found.substr(colon + 2);
    std::string first = line.substr(0, line.find(' '));
    // Compares the end of the first word, as a program may be started by its full path: "rsh" fits
    // "/x/simbin/rsh". The length is checked first, since the subtraction would wrap around for a
    // shorter word.
    if (first.size() < program.size() ||
        first.compare(first.size() - program.size(), program.size(), program) != 0) {
      continue;
    }
    if (kill(static_cast<pid_t>(std::stol(found.substr(0, colon))), SIGKILL) == 0) ++killed;
  }
  return killed;
}

}  // namespace e2e

// ------------------------------------------------- a reader that goes away

namespace e2e {

RunResult run_reading_first(Workspace& ws, RunOptions options, std::size_t bytes,
                            const std::function<void()>& after_close) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The child opens the write end by its name before exec; both ends close
  // at exec, so the run's processes hold the write end only as their output.
  options.stdout_path = "/proc/self/fd/" + std::to_string(ends[1]);
  // start() prefers its own closed pipe to stdout_path, so this has to be off for the output to
  // reach the pipe made here.
  options.stdout_closed_pipe = false;
  RunningProgram program = start(ws, options);
  // The harness must give up its own write end, or the read below would not see the end of the
  // output when the run closes its side.
  close(ends[1]);
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(options.timeout_seconds * host_time_factor());
  char buffer[4096];
  while (got.size() < bytes && std::chrono::steady_clock::now() < deadline) {
    pollfd wait_for{ends[0], POLLIN, 0};
    // Waits in steps of 100 ms, so that a silent run cannot keep the loop past its deadline.
    if (poll(&wait_for, 1, 100) <= 0) continue;
    // Takes no more than was asked for: with 5000 bytes wanted, a full first read of 4096 leaves
    // at most 904 for the next.
    const std::size_t want = std::min(sizeof buffer, bytes - got.size());
    const ssize_t n = read(ends[0], buffer, want);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  // From here on the run's writes to standard output fail. The hook comes after this, so what it
  // does happens while the reader is already gone.
  close(ends[0]);
  if (after_close) after_close();
  // The time-out starts afresh here, so reading and waiting together may take up to twice the
  // given time.
  RunResult result = program.wait(options.timeout_seconds);
  // The output went to the pipe and the run's .out file is empty, so the bytes read above take its
  // place, with their line ends unchanged.
  result.out = got;
  return result;
}

}  // namespace e2e
