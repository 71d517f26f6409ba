#include "sim_time.h"

#include <windows.h>

#include <cstdlib>

namespace ctlsim {

double time_scale() {
  const char* text = getenv("ORVEX_CTLSIM_TIME_SCALE");
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  double scale = strtod(text, &end);
  if (end == text || *end != '\0' || !(scale > 0.0)) return 1.0;
  return scale;
}

void sleep_unscaled(double seconds) {
  // Sleep takes at most ~49 days per call; split long waits.
  double remaining_ms = seconds * 1000.0;
  while (remaining_ms > 0.0) {
    double chunk = remaining_ms > 3600000.0 ? 3600000.0 : remaining_ms;
    Sleep(static_cast<DWORD>(chunk));
    remaining_ms -= chunk;
  }
}

void sim_sleep(double seconds) {
  sleep_unscaled(seconds * time_scale());
}

}  // namespace ctlsim
