/*
 * Turns the command line of a simulated rsh or plink into a ClientRequest and supplies the texts
 * those clients print. The caller first settles the kind with client_kind, then passes it to
 * parse_client_args, which hands the words to the parser for that kind; on failure the error text
 * is ready to print. The plink release, read from the environment, decides which password switches
 * are accepted and what the usage text lists. The message functions work from the filled request,
 * since wording depends on its kind, host and login.
 */
#include "client.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "controller.h"
#include "sim_os.h"

namespace ctlsim {
namespace {

std::string lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 can be.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// Accepts both slash directions and lowers the case, so "C:\Tools\PLINK.EXE" gives "plink.exe".
std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return lower(slash == std::string::npos ? path : path.substr(slash + 1));
}

const char kRshUsage[] =
    "Usage: rsh host [-l username] [-n] command\n"
    "\n"
    "  host            the remote host on which to run command.\n"
    "  -l username     the user name to use on the remote host.\n"
    "  -n              redirect the input of rsh to NUL.\n";

// Releases from this one on read the password from a file.
constexpr int kPasswordFileMinor = 77;

// Compares the release as two numbers: "0.76" is too old, "0.77" and "1.0" are new enough. A
// release that does not parse as two numbers counts as new.
bool reads_password_file() {
  int major = 0;
  int minor = 0;
  if (sscanf(plink_release().c_str(), "%d.%d", &major, &minor) != 2) return true;
  return major > 0 || minor >= kPasswordFileMinor;
}

std::string plink_usage() {
  return "Plink: command-line connection utility\n"
         "Release " + plink_release() + "\n"
         "Usage: plink [options] [user@]host [command]\n"
         "Options:\n"
         "  -V        print version information and exit\n"
         "  -ssh      force use of ssh protocol\n"
         "  -l user   connect with specified username\n"
         "  -batch    disable all interactive prompts\n" +
         std::string(reads_password_file()
                         ? "  -pwfile file   login with password read from specified file\n"
                         : "  -pw passw login with specified password\n") +
         "  -i key    private key file for user authentication\n"
         "  -x -X     disable / enable X11 forwarding\n"
         "  -a -A     disable / enable agent forwarding\n"
         "  -t -T     enable / disable pty allocation\n"
         "  -P port   connect to specified port\n";
}

// The first line of the file, without its line end.
bool read_password_file(const std::string& path, std::string* password) {
  // An empty file yields an empty password and still succeeds; only an unreadable file fails,
  // leaving *password untouched. Blanks are kept, because login_accepted compares the password
  // exactly.
  std::string content;
  if (!read_file(path, &content)) return false;
  *password = content.substr(0, content.find_first_of("\r\n"));
  return true;
}

// Plink switches that change nothing here but are legal.
bool is_plain_plink_switch(const std::string& arg) {
  static const char* const kSwitches[] = {"-ssh", "-x", "-X", "-a", "-A", "-t", "-T",
                                          "-batch", "-v", "-C", "-noagent", "-agent",
                                          "-4", "-6", "-no-antispoof", "-share", "-noshare"};
  for (const char* name : kSwitches)
    if (arg == name) return true;
  return false;
}

// Joins words with single blanks, so the quoting and spacing of the original command line are not
// preserved.
void append_command_word(std::string* command, const std::string& word) {
  if (!command->empty()) *command += ' ';
  *command += word;
}

// Switches are recognised before and after the host, but only until the first command word; from
// then on "-l" or "-n" belongs to the remote command. Returns false without a host or a command.
bool parse_rsh(const std::vector<std::string>& args, ClientRequest* request) {
  bool have_command = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!have_command && arg == "-l") {
      if (++i == args.size()) return false;
      const std::string& value = args[i];
      // The login may carry a password after the first colon: "u:a:b" gives login "u" and password
      // "a:b". Without a colon, has_password stays false, which differs from an empty password.
      size_t colon = value.find(':');
      request->login = value.substr(0, colon);
      if (colon != std::string::npos) {
        request->has_password = true;
        request->password = value.substr(colon + 1);
      }
    } else if (!have_command && arg == "-n") {
    } else if (!have_command && arg.size() > 1 && arg[0] == '-') {
      return false;
    } else if (request->host.empty()) {
      request->host = arg;
    } else {
      append_command_word(&request->command, arg);
      have_command = true;
    }
  }
  return !request->host.empty() && have_command;
}

bool parse_plink(const std::vector<std::string>& args, ClientRequest* request,
                 std::string* error) {
  bool have_command = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The host ends switch parsing, unlike in parse_rsh: in "host -l x" the words "-l x" are
    // already the remote command.
    if (have_command || !request->host.empty()) {
      append_command_word(&request->command, arg);
      have_command = true;
      continue;
    }
    if (is_plain_plink_switch(arg)) continue;
    if (arg == "-V") {
      request->wants_release = true;
      // Returns at once, so -V needs neither host nor command, and whatever follows it is not
      // examined.
      return true;
    }
    if (arg == "-shareexists") {
      request->asks_share = true;
      continue;
    }
    if (arg == "-N") {
      request->holds_only = true;
      continue;
    }
    // Must come before the block for switches with a value, which would otherwise accept -pwfile
    // for every release.
    if (arg == "-pwfile" && !reads_password_file()) {
      *error = "plink: unknown option \"" + arg + "\"\n" + plink_usage();
      return false;
    }
    // -P and -load have no effect here, but their value must still be consumed; otherwise the 22
    // in "-P 22 host" would be taken as the host.
    if (arg == "-l" || arg == "-pw" || arg == "-pwfile" || arg == "-i" || arg == "-P" ||
        arg == "-load") {
      if (i + 1 == args.size()) {
        *error = "plink: option \"" + arg + "\" requires an argument\n";
        return false;
      }
      const std::string& value = args[++i];
      if (arg == "-l") request->login = value;
      if (arg == "-pw") {
        request->has_password = true;
        request->password = value;
      }
      if (arg == "-pwfile") {
        if (!read_password_file(value, &request->password)) {
          *error = "plink: unable to open password file \"" + value + "\"\n";
          return false;
        }
        request->has_password = true;
      }
      if (arg == "-i") {
        request->has_key = true;
        request->key_file = value;
      }
      continue;
    }
    // Reached only by switches not handled above. A lone "-" is not treated as a switch and
    // becomes the host.
    if (arg.size() > 1 && arg[0] == '-') {
      *error = "plink: unknown option \"" + arg + "\"\n";
      return false;
    }
    size_t at = arg.find('@');
    if (at != std::string::npos) {
      // A login given as user@host replaces one from an earlier -l, since the host is the last
      // word parsed before the command.
      request->login = arg.substr(0, at);
      request->host = arg.substr(at + 1);
    } else {
      request->host = arg;
    }
  }
  if (request->host.empty()) {
    *error = plink_usage();
    return false;
  }
  // Without a command plink would open an interactive session; in batch use
  // that is a hang, so refuse it instead.
  if (!have_command && !request->asks_share && !request->holds_only) {
    *error = "plink: no command given; interactive sessions are not simulated\n";
    return false;
  }
  return true;
}

}  // namespace

// The program's name decides first. Under any other name, "-ssh" anywhere among the arguments
// means plink, and everything else is rsh.
ClientKind client_kind(const std::string& program_path, const std::vector<std::string>& args) {
  std::string name = base_name(program_path);
  if (name == "plink.exe" || name == "plink") return ClientKind::kPlink;
  if (name == "rsh.exe" || name == "rsh") return ClientKind::kRsh;
  for (const std::string& arg : args)
    if (arg == "-ssh") return ClientKind::kPlink;
  return ClientKind::kRsh;
}

bool parse_client_args(ClientKind kind, const std::vector<std::string>& args,
                       ClientRequest* request, std::string* error) {
  *request = ClientRequest();
  // Set after the request is cleared, so nothing from an earlier parse remains and the message
  // functions see the right kind even when parsing fails.
  request->kind = kind;
  if (kind == ClientKind::kPlink) return parse_plink(args, request, error);
  if (!parse_rsh(args, request)) {
    *error = kRshUsage;
    return false;
  }
  // Applies to rsh alone, and also to "-l :pw", which gives root with password "pw". A plink
  // request may keep an empty login, which login_accepted refuses.
  if (request->login.empty()) request->login = "root";
  return true;
}

std::string plink_release() {
  // Read on each call, so a changed variable takes effect at once; unset and empty both give the
  // default.
  const char* release = getenv("ORVEX_CTLSIM_PLINK_RELEASE");
  return release != nullptr && *release != '\0' ? release : "0.81";
}

std::string plink_release_text() {
  return "plink: Release " + plink_release() + "\nBuild platform: " + os::build_platform() + "\n";
}

std::string unknown_host_message(const ClientRequest& request) {
  if (request.kind == ClientKind::kPlink)
    return "Unable to open connection:\nHost does not exist\n";
  return request.host + ": Unknown host\n";
}

std::string refused_login_message(const ClientRequest& request) {
  if (request.kind == ClientKind::kPlink)
    return "Using username \"" + request.login + "\".\n" +
           "Access denied\n"
           "FATAL ERROR: No supported authentication methods available "
           "(server sent: publickey,password)\n";
  return "rsh: " + request.host + ": Permission denied.\n";
}

}  // namespace ctlsim
