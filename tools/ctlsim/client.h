// The remote-shell client's side: its command line as rsh.exe or plink.exe
// take it, and the way each fails.
#pragma once

#include <string>
#include <vector>

namespace ctlsim {

enum class ClientKind { kRsh, kPlink };

// What the client was asked to do.
struct ClientRequest {
  ClientKind kind = ClientKind::kRsh;
  std::string host;
  std::string login;
  bool has_password = false;  // rsh "-l login:password", plink "-pw" or "-pwfile"
  std::string password;
  bool wants_release = false;  // plink "-V": print the release line, nothing else
  bool has_key = false;  // plink "-i"
  std::string key_file;
  std::string command;  // the remote command string, as one text
  bool asks_share = false;     // plink "-shareexists": is there an upstream to share?
  bool holds_only = false;     // plink "-N": a connection without a command
};

// The client the program plays, from the name it was started under; a
// program of another name plays plink when "-ssh" is among its arguments.
ClientKind client_kind(const std::string& program_path, const std::vector<std::string>& args);

// Parses the arguments after the program name. On a malformed command line
// returns false with the client's usage message in *error.
bool parse_client_args(ClientKind kind, const std::vector<std::string>& args,
                       ClientRequest* request, std::string* error);

// The release plink plays: ORVEX_CTLSIM_PLINK_RELEASE ("0.76"), else 0.81.
// Releases before 0.77 know no "-pwfile".
std::string plink_release();

// plink's answer to "-V".
std::string plink_release_text();

// Standard-error text of a client that finds no such host.
std::string unknown_host_message(const ClientRequest& request);

// Standard-error text of a client whose login the controller refused; it
// never repeats the password.
std::string refused_login_message(const ClientRequest& request);

}  // namespace ctlsim
