// Writing the viewer's files: each is written whole or reported as failed.
#pragma once

#include <string>

namespace orvex_view {

// Empty when written; otherwise the message that says why not.
std::string write_file(const std::string& path, const std::string& content);
std::string make_folder(const std::string& path);

}  // namespace orvex_view
