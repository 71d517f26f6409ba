/*
 * Prints two fixed-layout tables about the same disks. Both handlers take the disks from
 * disk_names() and the size from kDiskMegabytes, collect the whole table in a string and write it
 * once. The words after the command are ignored, and just the disk list depends on the controller,
 * through the serial numbers.
 */
#include "disk_commands.h"

#include <cstdio>

#include "figures.h"
#include "inventory.h"
#include "output.h"

namespace ctlsim {
namespace {

constexpr long kDiskMegabytes = 137104;

std::string serial(const CommandContext& context, const std::string& disk) {
  char text[16];
  // The upper bound 0xfffff fits the five hex digits, so a serial has eight characters. The line
  // end between host and disk keeps "a" with "bc" apart from "ab" with "c".
  snprintf(text, sizeof text, "3KS%05lX", Figures(context.controller.host + "\n" + disk).between(0, 0xfffff));
  return text;
}

}  // namespace

void answer_sysconfig_r(const CommandContext&, const Words&) {
  std::string text =
      "Aggregate aggr0 (online, raid_dp) (block checksums)\n"
      "  Plex /aggr0/plex0 (online, normal, active)\n"
      "    RAID group /aggr0/plex0/rg0 (normal)\n\n"
      "      RAID Disk  Device  CHAN  Type  RPM    Used (MB)  Phys (MB)\n"
      "      ---------  ------  ----  ----  -----  ---------  ---------\n";
  std::vector<std::string> disks = disk_names();
  for (size_t i = 0; i < disks.size(); ++i) {
    // Roles go by position: the first disk is dparity, the second parity, the rest data.
    const char* role = i == 0 ? "dparity" : i == 1 ? "parity" : "data";
    char line[160];
    // Used space is 137104 - 1104 = 136000 MB on every line.
    snprintf(line, sizeof line, "      %-9s  %-6s  FC:A  FCAL  15000  %9ld  %9ld\n", role, disks[i].c_str(),
             kDiskMegabytes - 1104, kDiskMegabytes);
    text += line;
  }
  write_out(text);
}

void answer_disk_list(const CommandContext& context, const Words&) {
  std::string text =
      "DISK      CHAN  VENDOR    PRODUCT ID        REV   SERIAL#    SIZE (MB)\n"
      "--------  ----  --------  ----------------  ----  ---------  ---------\n";
  for (const std::string& disk : disk_names()) {
    char line[160];
    snprintf(line, sizeof line, "%-8s  FC:A  QDRIVE    X276_F15K144     NA02  %-9s  %9ld\n", disk.c_str(),
             serial(context, disk).c_str(), kDiskMegabytes);
    text += line;
  }
  write_out(text);
}

}  // namespace ctlsim
