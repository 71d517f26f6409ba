// The file in the run's temp directory from which plink reads the -S pw:
// password, so that the password stands on no command line.
#pragma once

#include <string>

namespace orvex {

// Where the run keeps it: inside the temp directory.
std::string password_file_path();
// Where a run whose temp directory is the folder (ending in a backslash)
// keeps it.
std::string password_file_in(const std::string& folder);

// Writes the password alone, without a line end, readable only by us; false
// when it cannot be written (nothing is left behind then).
bool write_password_file(const std::string& path, const std::string& password);

// Removes the run's password file, if it wrote one; every way out of the
// run calls it, whether the temp directory goes or stays.
void remove_password_file();

}  // namespace orvex
