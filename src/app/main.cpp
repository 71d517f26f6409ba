// Entry point: installs the Win32 platform and cmd's dialect, runs the
// driver and ends the process with the status it returns. The command line
// is read in UTF-16, so that a password reaches plink's file as it was typed.
#include <vector>

#include "app/driver.h"
#include "app/interruption.h"
#include "core/shell_dialect.h"
#include "orvex/process_state.h"
#include "platform/win32/wide_arguments.h"
#include "platform/win32/win32_platform.h"

int wmain(int argc, wchar_t** wide_argv) {
  static orvex::Win32Platform platform;
  orvex::install_platform(&platform);
  orvex::install_dialect(orvex::cmd_dialect());
  static orvex::CommandLineArguments arguments = orvex::arguments_from(argc, wide_argv);
  orvex::process_state().arguments_utf8 = arguments.utf8;
  static std::vector<char*> argv;
  for (std::string& argument : arguments.ansi) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int status = orvex::run_orvex(argc, argv.data());
  // Once the Ctrl-C handler owns the run, it alone ends the process.
  orvex::hold_if_interrupted(orvex::process_state().run_output);
  orvex::end_process(status);
}
