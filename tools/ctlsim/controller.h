// A simulated controller: a folder named after its host under the root of
// all controllers, holding plain files (see README.md).
#pragma once

#include <string>
#include <vector>

#include "sim_os.h"
#include "text_lines.h"

namespace ctlsim {

// The folder of every controller: ORVEX_CTLSIM_ROOT (on Windows a Windows
// path, or a Unix path that is reached through drive Z:; elsewhere a Unix
// path), else "controllers" next to the executable. No trailing separator.
std::string controllers_root();

struct Controller {
  std::string host;
  std::string folder;  // the controller's folder, a path of this system

  // Path of a file of the controller's folder ("users", "faults/hang"; "/"
  // becomes the system's separator).
  std::string file(const std::string& relative) const;

  // Reads a file of the controller's folder; false when it is missing.
  bool read(const std::string& relative, std::string* content) const;

  // Maps a path on the controller ("/etc/log", "/vol/vol1/tv1/etc/hosts")
  // into the file tree under "fs" (on Windows a long \\?\ path when the
  // folder has a drive); false for a path that climbs out of it.
  bool tree_path(const std::string& controller_path, std::string* local) const;
};

// Finds the controller of a host; false for a host without a folder or a
// name that is no plain folder name.
bool find_controller(const std::string& host, Controller* out);

// Whole-file read in binary; false when the file cannot be opened.
bool read_file(const std::string& path, std::string* content);

bool is_directory(const std::string& path);
bool is_file(const std::string& path);

// The entries of a folder, sorted by name, without "." and "..".
std::vector<TreeEntry> list_folder(const std::string& path);

using shared::text_lines;

}  // namespace ctlsim
