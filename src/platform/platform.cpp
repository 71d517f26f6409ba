/*
 * Keeps a borrowed pointer to the platform in use; install_platform must come before the first
 * platform() or end_process call, which otherwise aborts.
 */
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace orvex {

namespace {
Platform* g_platform = nullptr;
}

Platform& platform() {
  if (g_platform == nullptr) {
    std::fputs("FATAL: no platform installed\n", stderr);
    std::abort();
  }
  return *g_platform;
}

void install_platform(Platform* p) { g_platform = p; }

void end_process(int code) {
  platform().exit_process(code);
  std::abort();
}

}  // namespace orvex
