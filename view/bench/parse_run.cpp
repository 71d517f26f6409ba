// Benchmark driver of bench/view_parse.sh: reads a report as orvex-view
// does and writes nothing, so that the reading alone is timed.
#include <cstdio>

#include "viewer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvex_view_parse_run REPORT\n");
    return 1;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  orvex_view::FigureSpool spool;
  orvex_view::Report report = orvex_view::read_report(in, false, &spool);
  std::fclose(in);
  std::printf("%lld lines, %zu sections, %zu series\n", report.run.lines, report.sections.size(),
              report.series.size());
  return 0;
}
