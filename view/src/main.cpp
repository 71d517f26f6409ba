// orvex-view: one orvex report in; a page with plots, CSV files and a JSON
// document out.
#include <cstdio>
#include <string>
#include <vector>

#include "viewer.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return orvex_view::run_viewer(args, stdout, stderr);
}
