// Hostile operator values through every line builder of both dialects. The
// cmd side is read by a model of cmd's parsing and the C runtime's argument
// split (no Windows here); the sh side is run for real by /bin/sh against a
// stand-in client that records its arguments. Either way the client must
// receive exactly the intended arguments, its streams must reach exactly the
// intended files, and nothing else may run or appear.
#include "core/shell_dialect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "discovery/probe.h"
#include "exec/command_forms.h"
#include "exec/command_lines.h"
#include "exec/shared_connections.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using Argv = std::vector<std::string>;

// Where one of the client's streams goes: a file (appended or replaced), or
// the null device when the target is empty.
struct Redirect {
  bool append = false;
  std::string target;
  bool operator==(const Redirect&) const = default;
};
using Redirects = std::map<int, Redirect>;

// What the interpreter hands the client: its arguments after its own name,
// and its streams.
struct ClientCall {
  Argv argv;
  Redirects redirects;
};

// ---- cmd's reading, modelled ------------------------------------------------

// The C runtime's split of a command line into arguments: blanks separate
// outside quotes; 2n backslashes before a quote give n and toggle the
// quotes, 2n+1 give n and a literal quote; other backslashes are literal.
Argv c_runtime_split(const std::string& line) {
  Argv argv;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size();) {
    char c = line[i];
    if (c == '\\') {
      std::size_t run = 0;
      while (i < line.size() && line[i] == '\\') ++run, ++i;
      in_word = true;
      if (i < line.size() && line[i] == '"') {
        word.append(run / 2, '\\');
        if (run % 2 == 1) {
          word += '"';
          ++i;
        }
      } else {
        word.append(run, '\\');
      }
      continue;
    }
    if (c == '"') {
      in_word = true;
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        word += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) argv.push_back(word);
      word.clear();
      in_word = false;
      ++i;
      continue;
    }
    word += c;
    in_word = true;
    ++i;
  }
  if (in_word) argv.push_back(word);
  return argv;
}

// One simple command as cmd reads it: its redirections taken out, the rest
// for the program. Anything else cmd would act on (an operator, an escape,
// a variable, a line end) outside quotes makes the line a breakout: nullopt
// with the reason.
std::optional<ClientCall> cmd_read(std::string line, std::string* why) {
  const std::string wrapper = "cmd /C \"";
  if (line.compare(0, wrapper.size(), wrapper) == 0) {
    // More than two quotes: cmd drops the first and the last one.
    if (line.back() != '"') {
      *why = "no closing quote of cmd /C";
      return std::nullopt;
    }
    line = line.substr(wrapper.size(), line.size() - wrapper.size() - 1);
  }
  if (line.find('%') != std::string::npos) {
    *why = "cmd expands %";
    return std::nullopt;
  }
  if (line.find_first_of("\r\n") != std::string::npos) {
    *why = "a line end";
    return std::nullopt;
  }
  ClientCall call;
  std::string program_text;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size();) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      program_text += c;
      ++i;
      continue;
    }
    if (!quoted && std::string("&|<^()").find(c) != std::string::npos) {
      *why = std::string("cmd acts on '") + c + "'";
      return std::nullopt;
    }
    if (!quoted && c == '>') {
      int fd = 1;
      if (!program_text.empty() && (program_text.back() == '1' || program_text.back() == '2') &&
          (program_text.size() == 1 || program_text[program_text.size() - 2] == ' ')) {
        fd = program_text.back() - '0';
        program_text.pop_back();
      }
      Redirect r;
      ++i;
      if (i < line.size() && line[i] == '>') r.append = true, ++i;
      while (i < line.size() && line[i] == ' ') ++i;
      bool target_quoted = false;
      std::string target;
      while (i < line.size() && (target_quoted || (line[i] != ' ' && line[i] != '>'))) {
        if (line[i] == '"') {
          target_quoted = !target_quoted;
        } else {
          target += line[i];
        }
        ++i;
      }
      if (target.empty() || target_quoted) {
        *why = "a redirection without its target";
        return std::nullopt;
      }
      r.target = target == "NUL" ? std::string() : target;
      if (call.redirects.count(fd) != 0) {
        *why = "a stream redirected twice";
        return std::nullopt;
      }
      call.redirects[fd] = r;
      continue;
    }
    program_text += c;
    ++i;
  }
  if (quoted) {
    *why = "an open quote";
    return std::nullopt;
  }
  call.argv = c_runtime_split(program_text);
  if (call.argv.empty()) {
    *why = "no program";
    return std::nullopt;
  }
  call.argv.erase(call.argv.begin());
  return call;
}

// ---- sh's reading, for real ---------------------------------------------------

// The stand-in client: its arguments into the record, each as its length
// and its bytes, then a line on each stream.
constexpr const char kStandIn[] =
    "#!/bin/sh\n"
    "LC_ALL=C; export LC_ALL\n"
    "for a in \"$@\"; do printf '%s\\n%s\\n' \"${#a}\" \"$a\"; done > \"$STAND_IN_RECORD\"\n"
    "echo OUT\n"
    "echo ERR >&2\n";

Argv read_record(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Argv argv;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    std::size_t length = std::stoul(text.substr(at, end - at));
    argv.push_back(text.substr(end + 1, length));
    at = end + 1 + length + 1;
  }
  return argv;
}

// The sandbox: bin/ holds the stand-ins as rsh and plink, work/ is the
// current folder and holds every target; the record lies outside both.
class ShSandbox {
 public:
  ShSandbox() : bin_(scratch_.file("bin")), work_(scratch_.file("work")) {
    std::filesystem::create_directories(bin_);
    std::filesystem::create_directories(work_);
    for (const char* client : {"rsh", "plink"}) {
      const std::string path = bin_ + "/" + client;
      std::ofstream(path) << kStandIn;
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
  }
  const std::string& work() const { return work_; }
  std::string record() const { return scratch_.file("argv.rec"); }

  // The line as the POSIX platform starts a child: sh -c 'exec LINE'.
  int run(const std::string& line) const {
    std::remove(record().c_str());
    pid_t pid = fork();
    if (pid == 0) {
      setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
      setenv("STAND_IN_RECORD", record().c_str(), 1);
      if (chdir(work_.c_str()) != 0) _exit(126);
      // Streams the line leaves alone go to a file of their own, not into
      // the test's output nor into work/.
      const std::string inherited = scratch_.file("inherited.out");
      FILE* sink = std::fopen(inherited.c_str(), "ab");
      if (sink == nullptr) _exit(126);
      dup2(fileno(sink), 1);
      dup2(fileno(sink), 2);
      const std::string script = "exec " + line;
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Every file under work/, as paths relative to it.
  std::set<std::string> files() const {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work_)) {
      if (entry.is_regular_file()) {
        found.insert(std::filesystem::relative(entry.path(), work_).string());
      }
    }
    return found;
  }

  void clear_work() const {
    for (const auto& entry : std::filesystem::directory_iterator(work_)) {
      std::filesystem::remove_all(entry.path());
    }
  }

 private:
  test::ScratchFolder scratch_;
  std::string bin_;
  std::string work_;
};

// ---- the table ----------------------------------------------------------------

// One set of operator values; `cmd` says whether the Windows build lets
// them through at all (cmd's door refuses " and %, Windows file names hold
// no " < > | and line ends are refused everywhere).
struct Hostile {
  const char* name;
  std::string login;
  std::string credential;  // a -S pw: password or a kf: key path
  std::string listed;      // a name listed on the controller
  std::string folder;      // a temp folder relative to the current one
  bool cmd;
};

const std::vector<Hostile>& hostile_values() {
  static const std::vector<Hostile> values = {
      {"blanks and cmd's operators", "ad&min!", "p&ss|w a^b<c>d", "gmon&x", "t mp&(1)^!", true},
      {"sh's substitutions", "$(touch pwned1.txt)", "`touch pwned2.txt`", "$HOME",
       "a$(touch pwned3.txt)b", true},
      {"quotes of both", "o'brien", "it's'\\''x", "x'y", "it's a 'dir'", true},
      {"separators", "r;touch pwned4.txt", "a;b|c", "l;s", "d;touch pwned5.txt", true},
      {"trailing backslashes", "domain\\", "C:\\keys\\a b\\", "back\\", "w\\ x\\\\", true},
      {"double quote and percent", "ro\"ot", "pw\"&touch pwned6.txt&\"", "%PATH%",
       "q\"&touch pwned7.txt&\"%OS%", false},
      {"redirections", "a>b", "<in >out 2>&1", "x>y", "o>p<q|r", false},
  };
  return values;
}

// The record of a controller probed with these values, for one client form.
enum class Form { rsh, plink_plain, plink_key, plink_pwfile, plink_password };

struct FormCase {
  const char* name;
  Form form;
};
const FormCase kForms[] = {
    {"rsh", Form::rsh},
    {"plink", Form::plink_plain},
    {"plink -i", Form::plink_key},
    {"plink -pwfile", Form::plink_pwfile},
    {"plink -pw", Form::plink_password},
};

RunSettings settings_for(Form form, const Hostile& h, const std::string& password_file) {
  RunSettings s;
  s.filer_login = h.login;
  s.ssh = form != Form::rsh;
  s.ssh_password_mode = form == Form::plink_pwfile || form == Form::plink_password;
  if (form != Form::rsh && form != Form::plink_plain) s.ssh_credential = h.credential;
  if (form == Form::plink_pwfile) s.ssh_password_file = password_file;
  return s;
}

// The client's arguments the probe means to give, before the command.
Argv intended_prefix(Form form, const Hostile& h, const std::string& name,
                     const std::string& password_file) {
  if (form == Form::rsh) return {name, "-l", h.login, "-n"};
  Argv argv = {"-ssh", "-x", "-a", "-batch"};
  if (form == Form::plink_key) argv.insert(argv.end(), {"-i", h.credential});
  if (form == Form::plink_pwfile) argv.insert(argv.end(), {"-pwfile", password_file});
  if (form == Form::plink_password) argv.insert(argv.end(), {"-pw", h.credential});
  argv.insert(argv.end(), {"-l", h.login, name});
  return argv;
}

// A builder: its line, the command the controller must run, and where the
// client's streams must go.
struct Built {
  std::string line;
  std::string command;  // empty: the client gets no command argument
  Redirects redirects;
};

struct Builder {
  const char* name;
  std::function<Built(const ControllerRecord&, const std::string& dir)> build;
};

const std::vector<Builder>& builders() {
  static const std::vector<Builder> table = {
      {"foreground",
       [](const ControllerRecord& c, const std::string& dir) {
         return Built{foreground_line(c, "sysconfig -a", dir + "error.log"), "sysconfig -a",
                      {{2, {true, dir + "error.log"}}}};
       }},
      {"capture",
       [](const ControllerRecord& c, const std::string& dir) {
         return Built{capture_line(c, "version", dir + "cap.out"), "version",
                      {{1, {false, dir + "cap.out"}}, {2, {false, ""}}}};
       }},
      {"capture with errors",
       [](const ControllerRecord& c, const std::string& dir) {
         return Built{capture_line(c, "version", dir + "cap.out", dir + "cap.err"), "version",
                      {{1, {false, dir + "cap.out"}}, {2, {false, dir + "cap.err"}}}};
       }},
      {"listing",
       [](const ControllerRecord& c, const std::string& dir) {
         return Built{listing_line(c, "/etc/log", dir + "ls.out"), "ls /etc/log",
                      {{2, {false, dir + "ls.out"}}}};
       }},
      {"mem_stats",
       [](const ControllerRecord& c, const std::string&) {
         return Built{mem_stats_line(c), "mem_stats -b", {}};
       }},
      {"stats stop",
       [](const ControllerRecord& c, const std::string& dir) {
         return Built{stats_stop_line(c, "orvex_1", dir + "stats.out"), "stats stop -I orvex_1",
                      {{1, {false, dir + "stats.out"}}}};
       }},
      {"sampler",
       [](const ControllerRecord& c, const std::string& dir) {
         return Built{sampler_line(c, "sysstat -c 58 1", dir + "sysstat.out"), "sysstat -c 58 1",
                      {{1, {true, dir + "sysstat.out"}}, {2, {false, ""}}}};
       }},
      {"statit",
       [](const ControllerRecord& c, const std::string& dir) {
         return Built{statit_line(c, StatitStep::end, dir + "statit.out"), "statit -e",
                      {{1, {true, dir + "statit.out"}}, {2, {false, ""}}}};
       }},
      {"profile",
       [](const ControllerRecord& c, const std::string& dir) {
         return Built{profile_line(c, "prof on", dir + "info.txt"), "prof on",
                      {{1, {true, dir + "info.txt"}}}};
       }},
      {"trace",
       [](const ControllerRecord& c, const std::string& dir) {
         return Built{trace_line(c, "trace start", dir + "info.txt"), "trace start",
                      {{2, {true, dir + "info.txt"}}}};
       }},
      {"trace capture",
       [](const ControllerRecord& c, const std::string& dir) {
         return Built{trace_capture_line(c, "disk_list", dir + "dl.txt", dir + "info.txt"),
                      "disk_list", {{1, {false, dir + "dl.txt"}}, {2, {true, dir + "info.txt"}}}};
       }},
      {"file copy",
       [](const ControllerRecord& c, const std::string& dir) {
         return Built{file_copy_line(c, "/etc/log/sk.0", dir + "copy.bin"), "rdfile /etc/log/sk.0",
                      {{1, {false, dir + "copy.bin"}}}};
       }},
      {"discarded",
       [](const ControllerRecord& c, const std::string&) {
         return Built{
             discarded_line(c, "prof off"), "prof off", {{1, {false, ""}}, {2, {false, ""}}}};
       }},
      {"shared connection holder",
       [](const ControllerRecord& c, const std::string&) {
         std::string holder = plink_prefix_with(c.remote_prefix, "-share -N");
         while (!holder.empty() && holder.back() == ' ') holder.pop_back();
         return Built{holder, "", {}};
       }},
  };
  return table;
}

ControllerRecord record_for(const RunSettings& s) {
  ControllerRecord c;
  c.name = "c-1.lab_2";
  c.priv_prefix = "priv set -q diag ;";
  c.remote_prefix = build_remote_prefix(c, s);
  return c;
}

std::string controller_argument(const ControllerRecord& c, const std::string& command) {
  return c.priv_prefix + " " + command + " " + c.priv_suffix;
}

class DialectScope {
 public:
  explicit DialectScope(const ShellDialect& d) { install_dialect(d); }
  ~DialectScope() { install_dialect(cmd_dialect()); }
};

// One case of the table: what the client must receive.
struct Intended {
  Argv argv;
  Redirects redirects;
};

Intended intended(const Built& built, Form form, const Hostile& h, const ControllerRecord& c,
                  const std::string& password_file, bool holder) {
  Intended want;
  want.argv = intended_prefix(form, h, c.name, password_file);
  if (holder) want.argv.insert(want.argv.begin(), {"-share", "-N"});
  if (!built.command.empty()) want.argv.push_back(controller_argument(c, built.command));
  want.redirects = built.redirects;
  return want;
}

TEST(ShellDialect, CmdLinesGiveTheClientExactlyTheIntendedArgumentsAndStreams) {
  DialectScope scope(cmd_dialect());
  for (const Hostile& h : hostile_values()) {
    if (!h.cmd) continue;
    const std::string dir = "C:\\Users\\op\\" + h.folder + "\\orvex\\7\\c1\\";
    const std::string password_file = dir + "plink pw.txt";
    for (const FormCase& form : kForms) {
      RunSettings s = settings_for(form.form, h, password_file);
      ControllerRecord c = record_for(s);
      for (const Builder& b : builders()) {
        const bool holder = std::string(b.name) == "shared connection holder";
        if (holder && form.form == Form::rsh) continue;
        SCOPED_TRACE(std::string(h.name) + " / " + form.name + " / " + b.name);
        Built built = b.build(c, dir);
        std::string why;
        std::optional<ClientCall> call = cmd_read(built.line, &why);
        ASSERT_TRUE(call.has_value()) << why << ": " << built.line;
        Intended want = intended(built, form.form, h, c, password_file, holder);
        EXPECT_EQ(call->argv, want.argv) << built.line;
        EXPECT_EQ(call->redirects, want.redirects) << built.line;
      }
    }
  }
}

TEST(ShellDialect, ShLinesRunByShGiveTheClientWhatCmdsLinesGiveIt) {
  ShSandbox sandbox;
  for (const Hostile& h : hostile_values()) {
    const std::string folder = sandbox.work() + "/" + h.folder;
    const std::string dir = folder + "/orvex/7/c1/";
    const std::string password_file = dir + "plink pw.txt";
    for (const FormCase& form : kForms) {
      RunSettings s = settings_for(form.form, h, password_file);
      for (const Builder& b : builders()) {
        const bool holder = std::string(b.name) == "shared connection holder";
        if (holder && form.form == Form::rsh) continue;
        SCOPED_TRACE(std::string(h.name) + " / " + form.name + " / " + b.name);
        sandbox.clear_work();
        std::filesystem::create_directories(dir);
        ControllerRecord c;
        Built built;
        {
          DialectScope scope(sh_dialect());
          c = record_for(s);
          built = b.build(c, dir);
        }
        Intended want = intended(built, form.form, h, c, password_file, holder);
        // Windows gives the same values the same arguments, where it lets
        // them in: the cmd reading of the cmd line is the reference.
        if (h.cmd) {
          const std::string win_dir = "C:\\" + h.folder + "\\";
          RunSettings ws = settings_for(form.form, h, win_dir + "plink pw.txt");
          ControllerRecord wc = record_for(ws);
          std::string why;
          std::optional<ClientCall> win = cmd_read(b.build(wc, win_dir).line, &why);
          ASSERT_TRUE(win.has_value()) << why;
          Argv shifted = want.argv;
          if (form.form == Form::plink_pwfile) {
            std::replace(shifted.begin(), shifted.end(), password_file,
                         win_dir + "plink pw.txt");
          }
          EXPECT_EQ(win->argv, shifted);
        }
        ASSERT_EQ(sandbox.run(built.line), 0) << built.line;
        EXPECT_EQ(read_record(sandbox.record()), want.argv) << built.line;
        // Exactly the targets exist, each with the stream it was given.
        std::set<std::string> expected_files;
        for (const auto& [fd, r] : want.redirects) {
          if (r.target.empty()) continue;
          expected_files.insert(std::filesystem::relative(r.target, sandbox.work()).string());
          const std::string text = test::read_file(r.target);
          EXPECT_EQ(text, fd == 1 ? "OUT\n" : "ERR\n") << r.target;
        }
        EXPECT_EQ(sandbox.files(), expected_files) << built.line;
      }
    }
  }
}

// The name a listing looks for travels inside the controller's command:
// the controller gets it whole, on Windows as on Linux.
TEST(ShellDialect, AListedNameReachesTheControllerWhole) {
  ShSandbox sandbox;
  for (const Hostile& h : hostile_values()) {
    SCOPED_TRACE(h.name);
    RunSettings s;
    const std::string command = "ls /etc/" + h.listed;
    if (h.cmd) {
      DialectScope scope(cmd_dialect());
      ControllerRecord c = record_for(s);
      std::string why;
      std::optional<ClientCall> call =
          cmd_read(listing_line(c, "/etc/" + h.listed, "C:\\t\\ls"), &why);
      ASSERT_TRUE(call.has_value()) << why;
      EXPECT_EQ(call->argv.back(), controller_argument(c, command));
    }
    sandbox.clear_work();
    DialectScope scope(sh_dialect());
    ControllerRecord c = record_for(s);
    const std::string line = listing_line(c, "/etc/" + h.listed, sandbox.work() + "/ls");
    ASSERT_EQ(sandbox.run(line), 0) << line;
    Argv argv = read_record(sandbox.record());
    ASSERT_FALSE(argv.empty());
    EXPECT_EQ(argv.back(), controller_argument(c, command));
    EXPECT_EQ(sandbox.files(), std::set<std::string>{"ls"});
  }
}

// A text the run writes with echo (a listed name, a stamp) lands in its file
// as it is under sh, whatever sh would read in it.
TEST(ShellDialect, AnEchoedTextIsWrittenAsItStandsUnderSh) {
  ShSandbox sandbox;
  DialectScope scope(sh_dialect());
  for (const Hostile& h : hostile_values()) {
    for (const std::string& text : {h.listed, h.login, h.credential, std::string("a\\tb\\n*")}) {
      SCOPED_TRACE(text);
      sandbox.clear_work();
      const std::string out = sandbox.work() + "/" + h.folder + ".txt";
      const std::string line = dialect().echo(text + " ") + ">> " + command_path(out);
      ASSERT_EQ(sandbox.run(line), 0) << line;
      EXPECT_EQ(test::read_file(out), text + " \n");
      EXPECT_EQ(sandbox.files().size(), 1u) << line;
    }
  }
}

// The model itself must see a breakout, or its passes above prove nothing.
TEST(ShellDialect, TheCmdModelCatchesABreakout) {
  const char* const refused[] = {
      "rsh.exe c1 -l a&b -n \" x \"",
      "cmd /C \"rsh.exe c1 -l root -n \" x \" 2>>\"C:\\a\" & calc\"",
      "rsh.exe c1 -l %USERNAME% -n \" x \"",
      "rsh.exe c1 -l root -n \" x \" 2> \"C:\\a",
  };
  for (const char* line : refused) {
    std::string why;
    EXPECT_FALSE(cmd_read(line, &why).has_value()) << line;
  }
  // An unquoted blank in a target leaves a stray argument behind.
  std::string why;
  std::optional<ClientCall> split = cmd_read("rsh.exe c1 -n \" x \" > C:\\a b", &why);
  ASSERT_TRUE(split.has_value()) << why;
  EXPECT_EQ(split->argv, (Argv{"c1", "-n", " x ", "b"}));
  EXPECT_EQ(split->redirects, (Redirects{{1, {false, "C:\\a"}}}));
  EXPECT_EQ(c_runtime_split("p \"a b\\\\\" \"c\\\"d\" e\\f"),
            (Argv{"p", "a b\\", "c\"d", "e\\f"}));
}

struct FormsCase {
  const char* name;
  std::function<std::string()> form;
  std::string cmd;
  std::string sh;
};

// The host-side forms outside the controller lines, one row each.
TEST(ShellDialect, HostFormsOfBothDialects) {
  const std::vector<FormsCase> cases = {
      {"type of a file", [] { return type_file_command("/t/a b/e.log").run; },
       "type \"/t/a b/e.log\"", "cat '/t/a b/e.log'"},
      {"type of a plain path", [] { return type_file_command("C:\\t\\e.log").run; },
       "type C:\\t\\e.log", "cat 'C:\\t\\e.log'"},
      {"foreground host command",
       [] { return host_foreground_line(dialect().type_command("x"), "C:\\e.log"); },
       "cmd /C \"type x 2>>C:\\e.log\"", "cat x 2>>'C:\\e.log'"},
      {"path word", [] { return command_path("it's $x"); }, "\"it's $x\"", "'it'\\''s $x'"},
      {"empty word", [] { return command_path(""); }, "", ""},
      {"echo", [] { return dialect().echo("Begin: x ") + ">> f"; }, "echo Begin: x >> f",
       "printf '%s\\n' 'Begin: x '>> f"},
      {"tree kill", [] { return dialect().tree_kill(42); }, "taskkill /PID 42 /T /F",
       "kill -s KILL -- -42"},
      {"names in a message",
       [] { return with_dialect_names("orvex.exe: rsh.exe or plink.exe, and plink.exe"); },
       "orvex.exe: rsh.exe or plink.exe, and plink.exe", "orvex: rsh or plink, and plink"},
  };
  for (const FormsCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      DialectScope scope(cmd_dialect());
      EXPECT_EQ(c.form(), c.cmd);
    }
    DialectScope scope(sh_dialect());
    EXPECT_EQ(c.form(), c.sh);
  }
}

}  // namespace
}  // namespace orvex
