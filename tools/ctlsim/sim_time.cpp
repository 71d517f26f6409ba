#include "sim_time.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>

namespace ctlsim {
namespace {

// A positive number from the environment; anything else, or nothing, gives
// the fallback.
double positive_setting(const char* name, double fallback) {
  const char* text = getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  double value = strtod(text, &end);
  if (end == text || *end != '\0' || !(value > 0.0)) return fallback;
  return value;
}

}  // namespace

double time_scale() { return positive_setting("ORVEX_CTLSIM_TIME_SCALE", 1.0); }

void sleep_unscaled(double seconds) {
  // Sleep takes at most ~49 days per call; split long waits.
  double remaining_ms = seconds * 1000.0;
  while (remaining_ms > 0.0) {
    double chunk = remaining_ms > 3600000.0 ? 3600000.0 : remaining_ms;
    Sleep(static_cast<DWORD>(chunk));
    remaining_ms -= chunk;
  }
}

long long wall_clock_ms() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // FILETIME counts 100 ns from 1601.
  return static_cast<long long>(ticks / 10000ull) - 11644473600000ll;
}

double sim_seconds_since(long long wall_ms) {
  double real = (wall_clock_ms() - wall_ms) / 1000.0;
  return real > 0.0 ? real / time_scale() : 0.0;
}

std::string sim_stamp(long long start_wall_ms, double sim_seconds) {
  time_t moment = static_cast<time_t>(start_wall_ms / 1000 + static_cast<long long>(sim_seconds));
  struct tm* parts = gmtime(&moment);
  char text[64] = "";
  if (parts != nullptr) strftime(text, sizeof text, "%a %b %d %H:%M:%S GMT %Y", parts);
  return text;
}

double connect_seconds() { return positive_setting("ORVEX_CTLSIM_CONNECT_MS", 0.0) / 1000.0; }

void sim_sleep(double seconds) {
  sleep_unscaled(seconds * time_scale());
}

}  // namespace ctlsim
