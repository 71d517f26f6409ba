// How the host's command interpreter is spoken: its quoting, its null
// device, its file and folder commands, its tree kill and the names its
// programs go by. Every line the program forms for an interpreter takes these
// from the one installed dialect, so that no other file spells a host's
// convention; a controller receives the same argument vector from either.
#pragma once

#include <string>

namespace orvex {

enum class RemoteClient { rsh, plink };

class ShellDialect {
 public:
  virtual ~ShellDialect() = default;

  // A host path or operator word as it must stand in a line to reach the
  // program as one argument: unchanged where the interpreter reads it so.
  virtual std::string word(const std::string& text) const = 0;
  // A file name in quotes whatever it holds (a redirection's target).
  virtual std::string quoted(const std::string& path) const = 0;
  // The client's last argument, the text the controller runs.
  virtual std::string client_argument(const std::string& text) const = 0;
  // A line with redirections as the platform's child start must receive it.
  virtual std::string foreground(const std::string& line) const = 0;
  virtual std::string null_device() const = 0;

  // A line that writes the text as it stands, then a line end, to standard
  // output; what follows it (a redirection) is the caller's. cmd's echo
  // writes what stands before the redirection, its blank included, so a
  // caller passes that blank in the text.
  virtual std::string echo(const std::string& text) const = 0;

  // A file's text onto standard output; the path as word() gives it.
  virtual std::string type_command(const std::string& path_word) const = 0;
  virtual std::string make_folder(const std::string& path_word) const = 0;
  virtual std::string make_missing_folder(const std::string& path_word) const = 0;
  virtual std::string remove_folder(const std::string& path_word) const = 0;
  virtual std::string copy_file(const std::string& from_word,
                                const std::string& into_word) const = 0;

  // Ends the process and every descendant it started.
  virtual std::string tree_kill(unsigned long pid) const = 0;
  // How the failure message names that command.
  virtual std::string tree_kill_named() const = 0;

  // Between a folder and what it holds.
  virtual std::string separator() const = 0;
  // Characters no quoting of this dialect keeps whole in a line: the
  // interpreter changes them inside its quotes, or the line's end cuts them.
  virtual std::string unquotable() const = 0;

  virtual std::string client(RemoteClient which) const = 0;
  // The program's own name in its messages.
  virtual std::string program() const = 0;
};

// cmd's, for Windows; the default.
const ShellDialect& cmd_dialect();
// POSIX sh's.
const ShellDialect& sh_dialect();

// The text with the Windows names of the program and its clients
// ("orvex.exe", "rsh.exe", "plink.exe") as the installed dialect spells them,
// for messages written once with those names.
std::string with_dialect_names(const std::string& text);

// The installed dialect.
const ShellDialect& dialect();
// Installed at start-up beside the platform; tests may swap it.
void install_dialect(const ShellDialect& chosen);

}  // namespace orvex
