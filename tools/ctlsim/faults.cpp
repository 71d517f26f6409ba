/*
 * Reads a controller's fault files and carries out what they ask for. plan_faults only gathers the
 * matches for one command into a FaultPlan; run_command in the dispatcher then delays, hangs or
 * adds lines around the answer. The files are read again for each command, so a change takes
 * effect with the next one.
 */
#include "faults.h"

#include <cstdio>
#include <cstdlib>

#include "command.h"
#include "output.h"
#include "sim_os.h"
#include "sim_time.h"
#include "state.h"

namespace ctlsim {
namespace {

constexpr double kHangSeconds = 3600.0;

// Calls visit(count, pattern) for each line "NUMBER PATTERN" of a fault file.
template <typename Visit>
void for_each_counted_line(const Controller& controller, const char* name, Visit visit) {
  std::string text;
  if (!controller.read(name, &text)) return;
  for (const std::string& line : text_lines(text)) {
    Words words = split_words(line);
    if (words.size() < 2) continue;
    char* end = nullptr;
    double count = strtod(words[0].c_str(), &end);
    // The whole first word must be a number: "2.5 sysstat" counts, while "2s sysstat" is skipped.
    if (end == words[0].c_str() || *end != '\0') continue;
    visit(count, join_words(words, 1));
  }
}

}  // namespace

bool pattern_matches(const std::string& pattern, const std::string& command) {
  std::string spelled = join_words(split_words(pattern));
  if (!spelled.empty() && spelled.back() == '*') {
    spelled.pop_back();
    // A blank before the "*" belongs to the prefix: "sysstat *" matches "sysstat -x" but not
    // "sysstat" alone. A lone "*" leaves an empty prefix and matches every command.
    return command.compare(0, spelled.size(), spelled) == 0;
  }
  return spelled == command;
}

// One matching line is enough for the hang faults. For slow and huge, the last matching line sets
// the number.
FaultPlan plan_faults(const Controller& controller, const std::string& command) {
  FaultPlan plan;
  std::string hangs;
  if (controller.read("faults/hang", &hangs))
    for (const std::string& line : text_lines(hangs))
      if (!trim(line).empty() && pattern_matches(line, command)) plan.hang = true;
  if (controller.read("faults/hang_after", &hangs))
    for (const std::string& line : text_lines(hangs))
      if (!trim(line).empty() && pattern_matches(line, command)) plan.hang_after = true;
  for_each_counted_line(controller, "faults/slow", [&](double seconds, const std::string& pattern) {
    if (pattern_matches(pattern, command)) plan.slow_seconds = seconds;
  });
  for_each_counted_line(controller, "faults/huge", [&](double lines, const std::string& pattern) {
    if (pattern_matches(pattern, command)) plan.huge_lines = static_cast<long long>(lines);
  });
  return plan;
}

void write_greeting(const Controller& controller) {
  std::string greeting;
  if (!controller.read("faults/greeting", &greeting)) return;
  greeting = unix_line_ends(greeting);
  // Without the line end, the answer's first line would run on from the greeting.
  if (!greeting.empty() && greeting.back() != '\n') greeting += '\n';
  write_out(greeting);
}

void hang(const Controller& controller, const std::string& command) {
  // Flushed before the long sleep, or output still held in the buffer would not reach the client
  // meanwhile.
  fflush(stdout);
  write_state_file(controller, "hanging-" + std::to_string(os::process_id()), command + "\n");
  sleep_unscaled(kHangSeconds);
}

void record_stdin(const Controller& controller) {
  std::string unused;
  // Only the file's presence counts, not its content.
  if (!controller.read("faults/read_stdin", &unused)) return;
  write_state_file(controller, "stdin-" + std::to_string(os::process_id()),
                   os::read_standard_input());
}

void write_huge_lines(const Controller& controller, const std::string& command, long long lines) {
  std::string buffer;
  for (long long i = 1; i <= lines; ++i) {
    buffer += controller.host + " " + command + ": line " + std::to_string(i) + " of " +
              std::to_string(lines) + "\n";
    // Lines go out in batches of about 60000 characters, so memory use stays small however many
    // are asked for; the write after the loop sends the rest.
    if (buffer.size() > 60000) {
      write_out(buffer);
      buffer.clear();
    }
  }
  write_out(buffer);
}

}  // namespace ctlsim
