// The command line as Windows holds it, in UTF-16, taken two ways: in the
// ANSI code page, as the program has always read it, and in UTF-8, where a
// text must reach another program unchanged (plink reads its password file
// as UTF-8).
#pragma once

#include <string>
#include <vector>

namespace orvex {

struct CommandLineArguments {
  std::vector<std::string> ansi;
  std::vector<std::string> utf8;
};

CommandLineArguments arguments_from(int argc, wchar_t** wide);

}  // namespace orvex
