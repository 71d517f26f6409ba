/*
 * Turns real time into simulated time and back through one factor, read anew from the environment
 * on each use. Sleeps multiply by it and elapsed time divides by it, so a command that sleeps and
 * then measures gets back roughly the seconds it asked for.
 */
#include "sim_time.h"

#include <cstdlib>
#include <ctime>

#include "sim_os.h"

namespace ctlsim {
namespace {

// A positive number from the environment; anything else, or nothing, gives
// the fallback.
double positive_setting(const char* name, double fallback) {
  const char* text = getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  double value = strtod(text, &end);
  // Written as !(value > 0.0) so that NaN is turned away too; "0.5x" fails because end stops at
  // the x.
  if (end == text || *end != '\0' || !(value > 0.0)) return fallback;
  return value;
}

}  // namespace

double time_scale() { return positive_setting("ORVEX_CTLSIM_TIME_SCALE", 1.0); }

void sleep_unscaled(double seconds) { os::sleep_ms(seconds * 1000.0); }

long long wall_clock_ms() { return os::wall_clock_ms(); }

double sim_seconds_since(long long wall_ms) {
  double real = (wall_clock_ms() - wall_ms) / 1000.0;
  // The wall clock can be set back, so a moment that lies ahead counts as 0.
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
