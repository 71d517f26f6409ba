// The bridge's view of a plink command line: which values are host files.
#pragma once

#include <string>
#include <vector>

namespace plinkbridge {

// Positions of the values of "-i" and "-pwfile" among the arguments, before the host;
// everything from the host on is the remote command and stays as it is.
std::vector<size_t> host_file_positions(const std::vector<std::string>& args);

}  // namespace plinkbridge
