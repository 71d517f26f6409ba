#include "core/time_stamps.h"

#include <ctime>

#include "core/error_log.h"
#include "orvex/process_state.h"
#include "platform/platform.h"
#include "core/output.h"

namespace orvex {

namespace {
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Civil date from days since 1970-01-01 (proleptic Gregorian); no time zone
// and no locale is involved, so the stamp is the same on every host.
void civil_from_days(long long days, int* year, int* month, int* day) {
  days += 719468;
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  long long doe = days - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(y + (*month <= 2 ? 1 : 0));
}
}  // namespace

long long current_time() { return platform().now_seconds(); }

std::string format_gmt_stamp(long long seconds) {
  if (seconds < 0) return std::string();
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  int year = 0, month = 0, day = 0;
  civil_from_days(days, &year, &month, &day);
  int weekday = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
  return format("%s %s %02d %02d:%02d:%02d GMT %d", kWeekdays[weekday], kMonths[month - 1], day,
                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60), year);
}

std::string gmt_stamp(const CommandSink& sink) {
  long long now = current_time();
  std::string stamp = format_gmt_stamp(now);
  if (!stamp.empty()) return stamp;
  // log_error stamps its own line: without the guard a clock that cannot be
  // read would log this message forever.
  thread_local bool reporting = false;
  if (!reporting) {
    reporting = true;
    log_error(sink, format("ERROR: Cannot initialize GMT timestamping on %s",
                           process_state().host_name.c_str()));
    reporting = false;
  }
  std::time_t t = static_cast<std::time_t>(now);
  const char* local = std::ctime(&t);  // already ends in a newline
  return local != nullptr ? std::string(local) : std::string("\n");
}

std::string epoch_line() { return format("ORVEX_EPOCH: %lld\n", current_time()); }

void print_epoch(const CommandSink& sink) { report(sink, epoch_line()); }

}  // namespace orvex
