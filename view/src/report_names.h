// The reports named on the command line, as the user means them: a folder
// stands for the reports (*.out) in it, and a name with * or ? for the files
// it matches, in name order. Windows programs expand patterns themselves;
// elsewhere the shell has, and a name it left as it was is a pattern only
// when no file has that name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "folder_listing.h"

namespace orvex_view {

// Replaces each name by what it stands for. Empty when every name is
// usable; otherwise the problem, naming the name.
std::string expand_report_names(std::vector<std::string>* names, bool windows = windows_names());

// The folder and the stem of a report's name, in the bytes it was given
// ("reports\\run.out": "reports" and "run"; "run.out": "" and "run").
// std::filesystem would hand a Windows name back in another code page.
struct NameParts {
  std::string folder;
  std::string stem;
};
NameParts name_parts(const std::string& name, bool windows = windows_names());

// * any run of characters, ? any one; letters of either case alike when
// ignore_case.
bool wildcard_match(std::string_view pattern, std::string_view name, bool ignore_case);

}  // namespace orvex_view
