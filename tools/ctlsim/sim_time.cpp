/*
 * Converts between real time and simulated time. Moments are stored as real milliseconds and
 * scaled only when a duration is worked out or slept, so a stored moment does not depend on the
 * scale. The environment is read anew on each call.
 */
#include "sim_time.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>

namespace ctlsim {

double time_scale() {
  const char* text = getenv("ORVEX_CTLSIM_TIME_SCALE");
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  double scale = strtod(text, &end);
  // The whole text must be a number, so "0.5x" counts as unset. The negated comparison also turns
  // down NaN, which a plain scale <= 0.0 would let through.
  if (end == text || *end != '\0' || !(scale > 0.0)) return 1.0;
  return scale;
}

void sleep_unscaled(double seconds) {
  // Sleep takes at most ~49 days per call; split long waits.
  double remaining_ms = seconds * 1000.0;
  while (remaining_ms > 0.0) {
    // Waits go in pieces of at most an hour: 7300 seconds become 3600000, 3600000 and 100000 ms.
    double chunk = remaining_ms > 3600000.0 ? 3600000.0 : remaining_ms;
    Sleep(static_cast<DWORD>(chunk));
    remaining_ms -= chunk;
  }
}

long long wall_clock_ms() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The two 32-bit halves are joined first; 10000 ticks make one millisecond.
  unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // FILETIME counts 100 ns from 1601.
  return static_cast<long long>(ticks / 10000ull) - 11644473600000ll;
}

double sim_seconds_since(long long wall_ms) {
  double real = (wall_clock_ms() - wall_ms) / 1000.0;
  // A moment in the future, as after the clock was set back, gives 0 and never a negative
  // duration.
  return real > 0.0 ? real / time_scale() : 0.0;
}

std::string sim_stamp(long long start_wall_ms, double sim_seconds) {
  // Both parts are cut to whole seconds before adding: 1500 ms and 2.9 seconds give 1 + 2 = 3. The
  // result is "" when gmtime cannot convert the moment.
  time_t moment = static_cast<time_t>(start_wall_ms / 1000 + static_cast<long long>(sim_seconds));
  struct tm* parts = gmtime(&moment);
  char text[64] = "";
  if (parts != nullptr) strftime(text, sizeof text, "%a %b %d %H:%M:%S GMT %Y", parts);
  return text;
}

double connect_seconds() {
  const char* text = getenv("ORVEX_CTLSIM_CONNECT_MS");
  if (text == nullptr || *text == '\0') return 0.0;
  char* end = nullptr;
  double ms = strtod(text, &end);
  if (end == text || *end != '\0' || !(ms > 0.0)) return 0.0;
  return ms / 1000.0;
}

void sim_sleep(double seconds) {
  sleep_unscaled(seconds * time_scale());
}

}  // namespace ctlsim
