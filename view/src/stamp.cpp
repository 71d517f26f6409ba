/*
 * Converts between a written GMT stamp and seconds since 1970 by integer calendar arithmetic,
 * without the C time functions. Parsing splits the text into words, checks them and then counts
 * days; printing runs the same count backwards. Both count years from March, which puts the leap
 * day at the end of the year.
 */
#include "stamp.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "text.h"

namespace orvex_view {
namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d) {
  // January and February count as the end of the year before.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 22 December has month number 9, so (153 * 9 + 2) / 5 = 275, plus
  // 21 gives 296.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool digits(std::string_view s, int* out) {
  // Four digits at most keep the value under 10000, so it cannot overflow.
  if (s.empty() || s.size() > 4) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

}  // namespace

std::optional<long long> parse_gmt_stamp(std::string_view text) {
  std::vector<Token> w = tokens(text);
  // weekday month day hh:mm:ss GMT year
  if (w.size() < 6 || w[4].text != "GMT") return std::nullopt;
  int month = -1;
  for (int i = 0; i < 12; ++i) {
    if (w[1].text == kMonths[i]) month = i + 1;
  }
  int day = 0, year = 0, h = 0, m = 0, s = 0;
  std::string_view clock = w[3].text;
  // The length test comes before clock[2] and clock[5] are read.
  if (month < 0 || !digits(w[2].text, &day) || !digits(w[5].text, &year) || clock.size() != 8 ||
      clock[2] != ':' || clock[5] != ':' || !digits(clock.substr(0, 2), &h) ||
      !digits(clock.substr(3, 2), &m) || !digits(clock.substr(6, 2), &s)) {
    return std::nullopt;
  }
  if (day < 1 || day > 31 || h > 23 || m > 59 || s > 60) return std::nullopt;
  return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
         h * 3600 + m * 60 + s;
}

std::string iso_utc(long long t) {
  // Rounds down for times before 1970 too: -1 gives day -1 and second 86399, which prints as
  // 23:59:59.
  long long days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
  long long secs = t - days * 86400;
  // civil_from_days
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", y, m, d, secs / 3600,
                (secs / 60) % 60, secs % 60);
  return buf;
}

}  // namespace orvex_view
