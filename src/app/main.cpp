// Entry point: installs the Win32 platform, runs the driver and ends the
// process with the status it returns.
#include "app/driver.h"
#include "app/interruption.h"
#include "orvex/process_state.h"
#include "platform/win32/win32_platform.h"

int main(int argc, char** argv) {
  static orvex::Win32Platform platform;
  orvex::install_platform(&platform);
  int status = orvex::run_orvex(argc, argv);
  // Once the Ctrl-C handler owns the run, it alone ends the process.
  orvex::hold_if_interrupted(orvex::process_state().run_output);
  orvex::end_process(status);
}
