#include "background/listing_names.h"

#include <cctype>
#include <ctime>
#include <mutex>

#include "core/error_log.h"
#include "core/output.h"
#include "core/text.h"
#include "discovery/safe_names.h"
#include "exec/capture.h"
#include "orvex/limits.h"
#include "platform/platform.h"

namespace orvex {

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 would be where char is signed.
std::string upper(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

// Windows opens the device for these whatever the extension.
bool is_reserved_device(const std::string& name) {
  // Only the part before the first dot counts, so "con.txt" gives CON and "com1.a.b" gives COM1;
  // both are refused.
  std::string stem = upper(name.substr(0, name.find('.')));
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (stem == device) return true;
  }
  if (stem.size() != 4 || (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0)) return false;
  // Windows counts the ANSI code page's superscript one, two and three as
  // port digits too.
  const unsigned char digit = static_cast<unsigned char>(stem[3]);
  return (digit >= '0' && digit <= '9') || digit == 0xb9 || digit == 0xb2 || digit == 0xb3;
}

// With no blank in the line, find_first_of gives npos and substr keeps the whole line, so the line
// end still has to be stripped.
std::string cut_at_blank(const std::string& line) {
  return without_line_ends(line.substr(0, line.find_first_of(" \t")));
}

}  // namespace

bool is_listing_name(const std::string& name) {
  if (!is_safe_file_name(name, limits::kText)) return false;
  if (name.find("..") != std::string::npos) return false;
  // Windows drops a trailing dot: the copy would land under another name.
  if (name.back() == '.') return false;
  return !is_reserved_device(name);
}

bool fits_use(const std::string& name, ListedNameUse use) {
  // A controller takes "con", "trail." or "x..y" as they are; only what
  // could change the line on its way there is refused.
  if (use == ListedNameUse::controller_argument) return is_safe_name(name, limits::kText);
  return is_listing_name(name);
}

// Values 124, 2, 5, 14, 7, 9 give "124251479". Without separators the tag cannot be split back
// into its fields; it only serves as a label.
std::string local_time_tag(int years_since_1900, int month0, int day, int hour, int minute,
                           int second) {
  return format("%d%d%d%d%d%d", years_since_1900, month0, day, hour, minute, second);
}

std::string local_time_tag_now() {
  std::time_t now = static_cast<std::time_t>(platform().now_seconds());
  static std::mutex guard;  // localtime's result is shared
  std::lock_guard<std::mutex> lock(guard);
  const std::tm* t = std::localtime(&now);
  // A time that cannot be converted gives "000000" instead of a null dereference.
  if (t == nullptr) return local_time_tag(0, 0, 0, 0, 0, 0);
  return local_time_tag(t->tm_year, t->tm_mon, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec);
}

ListingNames listing_names(const CommandSink& sink, const ControllerRecord& controller,
                           const std::string& dir, const std::string& word, std::size_t limit,
                           ListedNameUse use) {
  ListingNames result;
  Capture capture = capture_listing(sink, controller, dir);
  if (capture.end) {
    result.end = capture.end;
    return result;
  }
  if (capture.stream == nullptr) return result;
  std::string line;
  while (read_capture_line(capture.stream, &line)) {
    std::string name = cut_at_blank(line);
    if (name.empty() || name == "." || name == "..") continue;
    if (!word.empty() && name.find(word) == std::string::npos) continue;
    if (!fits_use(name, use)) {
      log_error(sink, "WARNING: Skipping unsafe file name in listing of " + dir + " on " +
                          controller.name + ": " + name);
      continue;
    }
    result.names.push_back(name);
    if (result.names.size() >= limit) {
      result.full = true;
      break;
    }
  }
  close_capture(capture.stream);
  return result;
}

}  // namespace orvex
