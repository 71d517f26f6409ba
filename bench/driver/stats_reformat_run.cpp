// Benchmark driver, not a test: reformats one stats dump into standard
// output the way the poststats phase does, for timing against cat and the
// awk reference (bench/stats_reformat.sh).
//
//   stats_reformat_run TEMP_DIR CONTROLLER
//
// reads TEMP_DIR + CONTROLLER + "\stats.out" (TEMP_DIR ends in a separator);
// the heads name a stop 303 seconds after the start, at
// Sun Sep 09 01:51:43 GMT 2001, as the awk reference's defaults do.
#include <cstdio>
#include <string>

#include "catalogue/stats_dump_reformatter.h"
#include "orvex/process_state.h"

#ifdef _WIN32
#include "platform/win32/win32_platform.h"
using BenchPlatform = orvex::Win32Platform;
#else
#include "platform/fake/fake_platform.h"
using BenchPlatform = orvex::FakePlatform;
#endif

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: stats_reformat_run TEMP_DIR CONTROLLER\n", stderr);
    return 2;
  }
  // As the product runs: unbuffered standard output, so every write is ours.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  static BenchPlatform platform;
  orvex::install_platform(&platform);
  orvex::ProcessState& state = orvex::process_state();
  state.temp_dir = argv[1];
  state.error_log = state.temp_dir + "error.log";
  orvex::ControllerRecord controller;
  controller.name = argv[2];
  controller.stats_start_time = 1000000000;
  controller.stats_stop_time = 1000000303;
  controller.stats_stop_stamp = "Sun Sep 09 01:51:43 GMT 2001";
  return orvex::reformat_stats_dump(state.run_output, controller) ? 1 : 0;
}
