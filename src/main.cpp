// Entry point: installs the Win32 platform and hands over to the driver.
#include "platform/win32/win32_platform.h"
#include "run/driver.h"

int main(int argc, char** argv) {
  static orvex::Win32Platform platform;
  orvex::install_platform(&platform);
  orvex::run_orvex(argc, argv);
}
