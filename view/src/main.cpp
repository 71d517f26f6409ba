// orvex-view: one orvex report in; a page with plots, CSV files and a JSON
// document out.
#include <cstdio>
#include <string>
#include <vector>

#include "viewer.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The build's version: the release, and the commit between releases.
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("orvex-view %s\n", ORVEX_BUILD_VERSION);
    return 0;
  }
  return orvex_view::run_viewer(args, stdout, stderr);
}
