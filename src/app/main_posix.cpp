// Entry point on Linux: installs the POSIX platform, runs the driver and
// ends the process with the status it returns. Arguments are bytes as they
// were typed, so both readings of the command line are the same.
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/interruption.h"
#include "core/shell_dialect.h"
#include "orvex/process_state.h"
#include "platform/posix/posix_platform.h"

int main(int argc, char** argv) {
  // First of all: its signal mask must be in place before any thread starts.
  static orvex::PosixPlatform platform;
  orvex::install_platform(&platform);
  orvex::install_dialect(orvex::sh_dialect());
  orvex::process_state().arguments_utf8.assign(argv, argv + argc);
  int status = orvex::run_orvex(argc, argv);
  // Once the signal handler owns the run, it alone ends the process.
  orvex::hold_if_interrupted(orvex::process_state().run_output);
  orvex::end_process(status);
}
