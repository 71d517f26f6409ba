// The bridge's view of a plink command line: which value is a key file.
#pragma once

#include <string>
#include <vector>

namespace plinkbridge {

// Positions of the values of "-i" among the arguments, before the host;
// everything from the host on is the remote command and stays as it is.
std::vector<size_t> key_file_positions(const std::vector<std::string>& args);

}  // namespace plinkbridge
