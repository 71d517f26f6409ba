// Controller names: which ones are taken at all, and the one mapping from a
// name to the host folder and file names of that controller. A name ends up
// on command lines the host's interpreter reads and in host paths, so only a
// host name or an IP address is let in.
#pragma once

#include <string>

namespace orvex {

// A host name (letters, digits, '-', '.', '_', beginning with a letter or a
// digit) or an IP address, IPv6 literals included.
bool is_controller_name(const std::string& name);

// The name as it may stand in a host folder or file name: ':' becomes '_',
// trailing dots and blanks go, and a device name of the host (CON, NUL,
// COM1, ...) gets a '_' in front so that it names a folder.
std::string controller_folder_name(const std::string& name);

// True when the two names would give one folder on the host, whose file
// names ignore case.
bool same_controller_folder(const std::string& a, const std::string& b);

}  // namespace orvex
