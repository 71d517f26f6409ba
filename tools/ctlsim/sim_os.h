// What the simulator needs of the operating system it runs on. The build
// picks one implementation: sim_os_win32.cpp or sim_os_posix.cpp.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ctlsim {

// One entry of a folder.
struct TreeEntry {
  std::string name;
  bool is_directory = false;
  unsigned long long size = 0;
};

namespace os {

// The separator of this system's paths.
char path_separator();

// ORVEX_CTLSIM_ROOT as a path of this system ("/tmp/x" reaches the Unix
// root through drive Z: on Windows).
std::string root_from_setting(const std::string& setting);

// The folder of the running program.
std::string executable_folder();

// The form of a folder's path under which any name inside it is taken as it
// stands (Windows: the long \\?\ form when it has a drive).
std::string literal_folder(const std::string& folder);

// Opens a regular file for reading in binary; nullptr when it is missing or
// no plain file.
FILE* open_for_reading(const std::string& path);

bool is_directory(const std::string& path);
bool is_file(const std::string& path);

// The entries of a folder without "." and "..", in no particular order.
std::vector<TreeEntry> list_folder(const std::string& path);

// Makes a folder; true when it exists afterwards.
bool make_folder(const std::string& path);

// Removes a file; false when it was not there (of two removers, one wins).
bool remove_file(const std::string& path);

// Renames from over to in one step, replacing to when it exists.
bool replace_file(const std::string& from, const std::string& to);

// This process's id, as the system's tools name it.
unsigned long process_id();

// The client's command line as tests compare it: the command line the
// system gave the process on Windows, the arguments joined by blanks here.
std::string command_line(int argc, char** argv);

// Standard input to its end; a missing or closed input reads as empty.
std::string read_standard_input();

// Sleeps for real milliseconds.
void sleep_ms(double milliseconds);

// Real milliseconds since 1970.
long long wall_clock_ms();

// plink's "Build platform:" words for this system.
std::string build_platform();

}  // namespace os
}  // namespace ctlsim
