// POSIX sh's dialect. The platform starts a foreground line as
// `/bin/sh -c 'exec LINE'`, so redirections need no wrapper, and each child
// leads a process group of its own, which is what the tree kill ends.
#include "core/output.h"
#include "core/shell_dialect.h"

namespace orvex {

namespace {

// Characters sh reads as part of a plain word wherever it stands.
bool plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '@' || c == '%' || c == '+' || c == ':' || c == ',' || c == '.' ||
         c == '/' || c == '-';
}

// Single quotes take everything literally; only a quote itself must leave
// them, as '\''.
std::string single_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

class ShDialect final : public ShellDialect {
 public:
  // Empty stays empty, as cmd leaves it: the client gets no argument there.
  std::string word(const std::string& text) const override {
    for (char c : text) {
      if (!plain(c)) return single_quoted(text);
    }
    return text;
  }
  std::string quoted(const std::string& path) const override { return single_quoted(path); }
  std::string client_argument(const std::string& text) const override {
    return single_quoted(text);
  }
  std::string foreground(const std::string& line) const override { return line; }
  std::string null_device() const override { return "/dev/null"; }
  // Not echo: dash's reads backslashes in the text.
  std::string echo(const std::string& text) const override {
    return "printf '%s\\n' " + single_quoted(text);
  }

  std::string type_command(const std::string& path_word) const override {
    return "cat " + path_word;
  }
  std::string make_folder(const std::string& path_word) const override {
    return "mkdir -p " + path_word;
  }
  std::string make_missing_folder(const std::string& path_word) const override {
    return "mkdir -p " + path_word;
  }
  std::string remove_folder(const std::string& path_word) const override {
    return "rm -rf " + path_word;
  }
  std::string copy_file(const std::string& from_word, const std::string& into_word) const override {
    return "cp -f " + from_word + " " + into_word;
  }

  std::string tree_kill(unsigned long pid) const override {
    return format("kill -s KILL -- -%lu", pid);
  }
  std::string tree_kill_named() const override { return "command: 'kill -s KILL'"; }

  std::string separator() const override { return "/"; }
  // Lines lose their line ends before they start.
  std::string unquotable() const override { return "\r\n"; }

  std::string client(RemoteClient which) const override {
    return which == RemoteClient::plink ? "plink" : "rsh";
  }
  std::string program() const override { return "orvex"; }
};

}  // namespace

const ShellDialect& sh_dialect() {
  static const ShDialect kSh;
  return kSh;
}

}  // namespace orvex
