// Path translation between the Windows side and the Unix side of Wine.
#pragma once

#include <string>

namespace plinkbridge {

// The Unix path of a Windows path (drive letters, Z: and relative paths
// alike), as Wine maps it; false outside Wine or for an unmappable path.
bool unix_path_of(const std::string& windows_path, std::string* unix_path);

// The Windows path of a Unix path, as Wine maps it; false outside Wine.
bool windows_path_of(const std::string& unix_path, std::wstring* windows_path);

}  // namespace plinkbridge
