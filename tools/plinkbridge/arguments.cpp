/*
 * Walks a plink command line option by option, stepping over values, and collects the positions of
 * those that main must map to Unix paths. An option missing from the list would have its value
 * taken for the host, which ends the walk.
 */
#include "arguments.h"

namespace plinkbridge {
namespace {

// Plink options that take the next argument as their value.
bool takes_value(const std::string& arg) {
  static const char* const kOptions[] = {"-l",       "-pw",      "-i",     "-P",
                                         "-load",    "-m",       "-L",     "-R",
                                         "-D",       "-hostkey", "-pwfile", "-proxycmd",
                                         "-sercfg",  "-sshlog",  "-sshrawlog", "-serial"};
  for (const char* option : kOptions)
    if (arg == option) return true;
  return false;
}

}  // namespace

std::vector<size_t> host_file_positions(const std::vector<std::string>& args) {
  std::vector<size_t> positions;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // the host
    if (!takes_value(arg)) continue;
    if (i + 1 == args.size()) break;
    if (arg == "-i" || arg == "-pwfile") positions.push_back(i + 1);
    // Steps over the value, which may itself begin with a dash. "-i key -P 22 host" gives position
    // 1 and stops at "host".
    ++i;
  }
  return positions;
}

}  // namespace plinkbridge
