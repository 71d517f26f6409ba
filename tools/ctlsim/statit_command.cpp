/*
 * Simulates a two-step statistics run that spans two client calls. The begin call stores the wall
 * clock as text in a state file, and the end call reads it back, works out the simulated time
 * since then, removes the file and prints a report. Nothing is measured in between: the report's
 * figures come from a generator seeded with the host name and the begin time, scaled by the
 * elapsed seconds where a row shows time.
 */
#include "statit_command.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "figures.h"
#include "inventory.h"
#include "output.h"
#include "sim_time.h"
#include "state.h"

namespace ctlsim {
namespace {

const char kStatitState[] = "statit";

const char* const kInterfaces[] = {"e0a", "e0b"};

std::string fixed(double value, int decimals) {
  char text[48];
  snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Right-aligns text in a column. Text that already fills the width comes back whole, so a large
// figure widens its row instead of losing digits; the same test keeps the unsigned subtraction
// from wrapping.
std::string padded(const std::string& text, int width) {
  return static_cast<int>(text.size()) >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string left(const std::string& text, int width) {
  return static_cast<int>(text.size()) >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string report(const CommandContext& context, long long begin_ms, double seconds) {
  // Two runs on one host draw different figures, since the begin time is part of the seed.
  Figures figures(context.controller.host + "\nstatit\n" + std::to_string(begin_ms));
  std::string text = "Hostname: " + context.controller.host + "\n\n";
  text += "                       Begin: " + sim_stamp(begin_ms, 0.0) + "\n";
  text += "                         End: " + sim_stamp(begin_ms, seconds) + "\n";
  text += "                     Elapsed: " + fixed(seconds, 3) + " seconds\n\n";
  text += "                       CPU Statistics\n";
  text += padded(fixed(seconds, 3), 12) + " time (seconds)       100 %\n";
  // System time is interrupt time plus the rest; idle time what is left.
  long rupt = figures.between(2, 15), non_rupt = figures.between(5, 60);
  // The ranges above leave at least 25 % idle. With rupt 10 and non_rupt 30 the shares are 40, 10,
  // 30 and 60; over 50 seconds they print as 20.000, 5.000, 15.000 and 30.000. System and idle
  // time alone make up the 100 %.
  const std::pair<const char*, long> shares[] = {
      {"system time", rupt + non_rupt},
      {"rupt time", rupt},
      {"non-rupt system time", non_rupt},
      {"idle time", 100 - rupt - non_rupt},
  };
  for (const auto& share : shares)
    text += padded(fixed(seconds * share.second / 100.0, 3), 12) + " " + share.first + "  " +
            std::to_string(share.second) + " %\n";
  int processors = processor_count(context.controller);
  text += "\n                       Multiprocessor Statistics (per second)\n";
  // Both rows start with a label field of equal width and grow by 9 characters per processor,
  // which keeps each percentage under its heading.
  std::string heads = "                    ", busy = "cpu busy            ";
  for (int i = 0; i < processors; ++i) {
    heads += padded("cpu" + std::to_string(i), 9);
    busy += padded(std::to_string(figures.between(1, 99)) + "%", 9);
  }
  text += heads + "\n" + busy + "\n";
  text += "\n                       Network Interface Statistics (per second)\n";
  text += "iface    side      bytes    packets     errors\n";
  // Dividing a whole number by 100.0 gives two real decimals: 123456 prints as 1234.56.
  for (const char* interface : kInterfaces)
    for (const char* side : {"recv", "xmit"})
      text += left(interface, 9) + side + padded(fixed(figures.between(0, 9000000) / 100.0, 2), 11) +
              padded(fixed(figures.between(0, 900000) / 100.0, 2), 11) + padded("0.00", 11) + "\n";
  text += "\n                       Disk Statistics (per second)\n";
  text += "disk             ut%  xfers  ureads  writes  cpreads\n";
  text += "/aggr0/plex0/rg0:\n";
  for (const std::string& disk : disk_names()) {
    text += left(disk, 16) + padded(std::to_string(figures.between(1, 99)), 4) +
            padded(fixed(figures.between(0, 30000) / 100.0, 2), 7) +
            padded(fixed(figures.between(0, 15000) / 100.0, 2), 8) +
            padded(fixed(figures.between(0, 15000) / 100.0, 2), 8) +
            padded(fixed(figures.between(0, 5000) / 100.0, 2), 9) + "\n";
  }
  return text;
}

}  // namespace

void answer_statit(const CommandContext& context, const Words& args) {
  if (args.size() != 1 || (args[0] != "-b" && args[0] != "-e")) {
    write_err("usage: statit -b | -e\n");
    return;
  }
  if (args[0] == "-b") {
    // A repeated begin replaces the stored time, so the next report counts from the latest one.
    if (!write_state_file(context.controller, kStatitState, std::to_string(wall_clock_ms()) + "\n"))
      write_err("statit: cannot begin gathering statistics\n");
    return;
  }
  std::string begin;
  if (!read_state_file(context.controller, kStatitState, &begin)) {
    write_err("statit: statistics gathering has not been started (use statit -b)\n");
    return;
  }
  // The conversion stops at the newline that the begin call wrote after the number.
  long long begin_ms = atoll(begin.c_str());
  double seconds = sim_seconds_since(begin_ms);
  remove_state_file(context.controller, kStatitState);
  write_out(report(context, begin_ms, seconds));
}

}  // namespace ctlsim
