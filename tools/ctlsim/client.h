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
  bool has_password = false;  // rsh "-l login:password" or plink "-pw"
  std::string password;
  bool has_key = false;  // plink "-i"
  std::string key_file;
  std::string command;  // the remote command string, as one text
};

// The client the program plays, from the name it was started under; a
// program of another name plays plink when "-ssh" is among its arguments.
ClientKind client_kind(const std::string& program_path, const std::vector<std::string>& args);

// Parses the arguments after the program name. On a malformed command line
// returns false with the client's usage message in *error.
bool parse_client_args(ClientKind kind, const std::vector<std::string>& args,
                       ClientRequest* request, std::string* error);

// Standard-error text of a client that finds no such host.
std::string unknown_host_message(const ClientRequest& request);

// Standard-error text of a client whose login the controller refused; it
// never repeats the password.
std::string refused_login_message(const ClientRequest& request);

}  // namespace ctlsim
