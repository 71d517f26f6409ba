// cmd.exe's dialect, with the C runtime's reading of the client's command
// line behind it.
#include "core/output.h"
#include "core/shell_dialect.h"

namespace orvex {

namespace {

// Characters after which cmd no longer reads a path as one word.
constexpr const char* kInterpreterSpecials = " \t&()[]{}^=;!'+,`~|<>";

class CmdDialect final : public ShellDialect {
 public:
  std::string word(const std::string& text) const override {
    if (text.find_first_of(kInterpreterSpecials) == std::string::npos) return text;
    // The client reads backslashes before a quote as escapes: a trailing run
    // is doubled so that it stays a run of backslashes and the quote closes.
    const std::size_t kept = text.find_last_not_of('\\') + 1;
    return "\"" + text + text.substr(kept) + "\"";
  }
  std::string quoted(const std::string& path) const override { return "\"" + path + "\""; }
  std::string client_argument(const std::string& text) const override {
    return "\"" + text + "\"";
  }
  // CreateProcess knows no redirections: cmd reads them.
  std::string foreground(const std::string& line) const override {
    return "cmd /C \"" + line + "\"";
  }
  std::string null_device() const override { return "NUL"; }
  std::string echo(const std::string& text) const override { return "echo " + text; }

  std::string type_command(const std::string& path_word) const override {
    return "type " + path_word;
  }
  std::string make_folder(const std::string& path_word) const override { return "md " + path_word; }
  std::string make_missing_folder(const std::string& path_word) const override {
    return "if not exist " + path_word + " md " + path_word;
  }
  std::string remove_folder(const std::string& path_word) const override {
    return "rd /s /q " + path_word;
  }
  std::string copy_file(const std::string& from_word, const std::string& into_word) const override {
    return "copy /Y " + from_word + " " + into_word;
  }

  std::string tree_kill(unsigned long pid) const override {
    return format("taskkill /PID %lu /T /F", pid);
  }
  std::string tree_kill_named() const override { return "Windows command: 'taskkill'"; }

  std::string separator() const override { return "\\"; }
  // cmd expands %name% even inside quotes, and a quote ends them.
  std::string unquotable() const override { return "\"%"; }

  std::string client(RemoteClient which) const override {
    return which == RemoteClient::plink ? "plink.exe" : "rsh.exe";
  }
  std::string program() const override { return "orvex.exe"; }
};

}  // namespace

const ShellDialect& cmd_dialect() {
  static const CmdDialect kCmd;
  return kCmd;
}

}  // namespace orvex
