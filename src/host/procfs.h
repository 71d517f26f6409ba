// The few procfs files the Linux host's monitors read, parsed from their
// text: /proc/stat, /proc/meminfo, /proc/pressure/*, /proc/self/mountinfo and
// /proc/diskstats. A line the parser does not understand is left out; a file
// without what it must hold gives nothing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

constexpr const char* kProcStat = "/proc/stat";
constexpr const char* kProcMeminfo = "/proc/meminfo";
constexpr const char* kProcMountinfo = "/proc/self/mountinfo";
constexpr const char* kProcDiskstats = "/proc/diskstats";

struct ProcStat {
  // The "cpu" line's ticks in the kernel's order (user, nice, system, idle,
  // iowait, irq, softirq, steal, guest, guest_nice), as many as it gives.
  std::vector<unsigned long long> cpu;
  std::optional<unsigned long long> interrupts;        // "intr", its total
  std::optional<unsigned long long> context_switches;  // "ctxt"
  std::optional<unsigned long long> procs_running;
};
// Nothing without a "cpu" line of at least four figures.
std::optional<ProcStat> parse_proc_stat(std::string_view text);

// A meminfo figure in kB ("MemAvailable:   123 kB").
std::optional<unsigned long long> parse_meminfo_kb(std::string_view text, std::string_view key);

// The "some" line's total=, in microseconds stalled since boot.
std::optional<unsigned long long> parse_pressure_some_total(std::string_view text);

struct MountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string mount_point;  // as the file spells it: blanks stay \040
  std::string source;       // after the " - " and the type: "/dev/sda1"
};
std::vector<MountEntry> parse_mountinfo(std::string_view text);

// The fields of a diskstats line after its name: reads, reads merged,
// sectors read, ms reading, writes, writes merged, sectors written, ms
// writing, in flight, ms doing I/O, weighted ms doing I/O. Later fields
// (discards, flushes) are not kept.
constexpr std::size_t kDiskstatsFields = 11;
enum DiskstatsField : std::size_t {
  kReads = 0,
  kSectorsRead = 2,
  kMsReading = 3,
  kWrites = 4,
  kSectorsWritten = 6,
  kMsWriting = 7,
  kMsDoingIo = 9,
  kWeightedMs = 10,
};
struct DiskCounters {
  unsigned major = 0;
  unsigned minor = 0;
  std::string name;
  std::array<unsigned long long, kDiskstatsFields> fields{};
};
// Lines with fewer than eleven fields (the old partition form) are left out.
std::vector<DiskCounters> parse_diskstats(std::string_view text);

}  // namespace orvex
