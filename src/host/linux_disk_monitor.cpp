#include "host/linux_disk_monitor.h"

#include <string>

#include "core/output.h"
#include "host/counter_helpers.h"

namespace orvex {

namespace {

constexpr double kSectorBytes = 512;

std::optional<double> rise_of(const DiskRise& r, DiskstatsField f) {
  if (!r.fields[f]) return std::nullopt;
  return static_cast<double>(*r.fields[f]);
}

// Both fields' rises together; nothing when either went down.
std::optional<double> sum_of(const DiskRise& r, DiskstatsField a, DiskstatsField b) {
  std::optional<double> x = rise_of(r, a);
  std::optional<double> y = rise_of(r, b);
  if (!x || !y) return std::nullopt;
  return *x + *y;
}

std::optional<double> per_second(const std::optional<double>& rise, long long elapsed_ms) {
  if (!rise || elapsed_ms <= 0) return std::nullopt;
  return *rise * 1000.0 / static_cast<double>(elapsed_ms);
}

// Per operation; an interval without one shows 0, as Windows does.
std::optional<double> per_operation(const std::optional<double>& amount,
                                    const std::optional<double>& operations) {
  if (!amount || !operations) return std::nullopt;
  return *operations > 0 ? *amount / *operations : 0.0;
}

// Milliseconds of waiting per millisecond of the interval: requests in
// flight on average.
std::optional<double> queue(const std::optional<double>& waited_ms, long long elapsed_ms) {
  if (!waited_ms || elapsed_ms <= 0) return std::nullopt;
  return *waited_ms / static_cast<double>(elapsed_ms);
}

std::optional<double> kib(const std::optional<double>& sectors) {
  if (!sectors) return std::nullopt;
  return *sectors * kSectorBytes / 1024;
}

std::optional<double> seconds(const std::optional<double>& ms) {
  if (!ms) return std::nullopt;
  return *ms / 1000;
}

std::optional<double> all_queue(const DiskRise& r) { return queue(rise_of(r, kWeightedMs), r.elapsed_ms); }
std::optional<double> read_queue(const DiskRise& r) { return queue(rise_of(r, kMsReading), r.elapsed_ms); }
std::optional<double> write_queue(const DiskRise& r) { return queue(rise_of(r, kMsWriting), r.elapsed_ms); }
std::optional<double> sec_per_transfer(const DiskRise& r) {
  return seconds(per_operation(sum_of(r, kMsReading, kMsWriting), sum_of(r, kReads, kWrites)));
}
std::optional<double> sec_per_read(const DiskRise& r) {
  return seconds(per_operation(rise_of(r, kMsReading), rise_of(r, kReads)));
}
std::optional<double> sec_per_write(const DiskRise& r) {
  return seconds(per_operation(rise_of(r, kMsWriting), rise_of(r, kWrites)));
}
std::optional<double> transfers(const DiskRise& r) { return per_second(sum_of(r, kReads, kWrites), r.elapsed_ms); }
std::optional<double> reads(const DiskRise& r) { return per_second(rise_of(r, kReads), r.elapsed_ms); }
std::optional<double> writes(const DiskRise& r) { return per_second(rise_of(r, kWrites), r.elapsed_ms); }
std::optional<double> kib_per_second(const DiskRise& r) {
  return kib(per_second(sum_of(r, kSectorsRead, kSectorsWritten), r.elapsed_ms));
}
std::optional<double> read_kib_per_second(const DiskRise& r) {
  return kib(per_second(rise_of(r, kSectorsRead), r.elapsed_ms));
}
std::optional<double> write_kib_per_second(const DiskRise& r) {
  return kib(per_second(rise_of(r, kSectorsWritten), r.elapsed_ms));
}
std::optional<double> kib_per_transfer(const DiskRise& r) {
  return kib(per_operation(sum_of(r, kSectorsRead, kSectorsWritten), sum_of(r, kReads, kWrites)));
}
std::optional<double> kib_per_read(const DiskRise& r) {
  return kib(per_operation(rise_of(r, kSectorsRead), rise_of(r, kReads)));
}
std::optional<double> kib_per_write(const DiskRise& r) {
  return kib(per_operation(rise_of(r, kSectorsWritten), rise_of(r, kWrites)));
}
std::optional<double> busy_share(const DiskRise& r) {
  std::optional<double> share = queue(rise_of(r, kMsDoingIo), r.elapsed_ms);
  if (!share) return std::nullopt;
  return *share * 100;
}

}  // namespace

// Windows' %DT, %DRT and %DWT are its queue lengths times 100, which aQL,
// aRQL and aWQL carry here; the share of time busy is a column of its own.
// heading  legend                                                 format
const std::vector<LinuxDiskColumn> kLinuxDiskTable = {
    {"aQL", "diskstats weighted ms doing I/O per ms", DiskFormat::one_decimal, all_queue},
    {"aRQL", "diskstats ms reading per ms", DiskFormat::one_decimal, read_queue},
    {"aWQL", "diskstats ms writing per ms", DiskFormat::one_decimal, write_queue},
    {"aS/x", "diskstats ms reading and writing per read and write, in s",
     DiskFormat::four_decimals, sec_per_transfer},
    {"aS/Rd", "diskstats ms reading per read, in s", DiskFormat::four_decimals, sec_per_read},
    {"aS/Wr", "diskstats ms writing per write, in s", DiskFormat::four_decimals, sec_per_write},
    {"xfr/s", "diskstats reads and writes per s", DiskFormat::integer, transfers},
    {"r/s", "diskstats reads per s", DiskFormat::integer, reads},
    {"w/s", "diskstats writes per s", DiskFormat::integer, writes},
    {"KB/s", "diskstats sectors read and written x 512 per s, in KiB", DiskFormat::integer,
     kib_per_second},
    {"rKB/s", "diskstats sectors read x 512 per s, in KiB", DiskFormat::integer,
     read_kib_per_second},
    {"wKB/s", "diskstats sectors written x 512 per s, in KiB", DiskFormat::integer,
     write_kib_per_second},
    {"aKB/x", "diskstats sectors x 512 per read and write, in KiB", DiskFormat::integer,
     kib_per_transfer},
    {"aKB/r", "diskstats sectors read x 512 per read, in KiB", DiskFormat::integer, kib_per_read},
    {"aKB/w", "diskstats sectors written x 512 per write, in KiB", DiskFormat::integer,
     kib_per_write},
    {"%busy", "diskstats ms doing I/O per ms, in %", DiskFormat::integer, busy_share},
};

DiskRise disk_rise(const DiskCounters& before, const DiskCounters& now, long long elapsed_ms) {
  DiskRise rise;
  rise.elapsed_ms = elapsed_ms;
  for (std::size_t f = 0; f < kDiskstatsFields; ++f) {
    if (now.fields[f] >= before.fields[f]) rise.fields[f] = now.fields[f] - before.fields[f];
  }
  return rise;
}

namespace {

// A mounted file system and its device's counters at one reading.
struct MountedDisk {
  std::string mount_point;
  DiskCounters device;
};

// The device of each mount, by its numbers, or else by its source's name
// (a file system whose mount shows an anonymous device, as btrfs's does);
// a mount point mounted over keeps its place and takes the newer device.
// Mounts without a counted device (proc, tmpfs, network file systems) are
// not disks.
std::vector<MountedDisk> mounted_disks(const std::vector<MountEntry>& mounts,
                                       const std::vector<DiskCounters>& disks) {
  std::vector<MountedDisk> found;
  for (const MountEntry& mount : mounts) {
    const DiskCounters* device = nullptr;
    for (const DiskCounters& disk : disks) {
      if (disk.major == mount.major && disk.minor == mount.minor) {
        device = &disk;
        break;
      }
    }
    if (device == nullptr && mount.source.rfind("/dev/", 0) == 0) {
      std::string name = mount.source.substr(5);
      for (const DiskCounters& disk : disks) {
        if (disk.name == name) {
          device = &disk;
          break;
        }
      }
    }
    if (device == nullptr) continue;
    MountedDisk entry{mount.mount_point, *device};
    bool replaced = false;
    for (MountedDisk& known : found) {
      if (known.mount_point == entry.mount_point) {
        known = entry;
        replaced = true;
      }
    }
    if (!replaced) found.push_back(std::move(entry));
  }
  return found;
}

struct DiskReading {
  std::vector<MountedDisk> disks;
  long long at_ms = 0;
};

// Both tables read now; the name of the first that cannot be read otherwise.
std::optional<DiskReading> read_disks(Platform& system, const char** unreadable) {
  std::optional<std::string> mounts = system.read_system_file(kProcMountinfo);
  if (!mounts) {
    *unreadable = kProcMountinfo;
    return std::nullopt;
  }
  std::optional<std::string> stats = system.read_system_file(kProcDiskstats);
  if (!stats) {
    *unreadable = kProcDiskstats;
    return std::nullopt;
  }
  DiskReading reading;
  reading.at_ms = system.monotonic_ms();
  reading.disks = mounted_disks(parse_mountinfo(*mounts), parse_diskstats(*stats));
  return reading;
}

struct DiskLine {
  std::string instance;
  std::vector<std::optional<double>> values;
};

// A line for every disk that was there at the last reading too, on the same
// device; a disk new since then has only its baseline now.
std::vector<DiskLine> disk_lines(const DiskReading& before, const DiskReading& now) {
  std::vector<DiskLine> lines;
  for (const MountedDisk& disk : now.disks) {
    const MountedDisk* last = nullptr;
    for (const MountedDisk& old : before.disks) {
      if (old.mount_point == disk.mount_point && old.device.name == disk.device.name) last = &old;
    }
    if (last == nullptr) continue;
    DiskRise rise = disk_rise(last->device, disk.device, now.at_ms - before.at_ms);
    DiskLine line{disk.mount_point, {}};
    for (const LinuxDiskColumn& column : kLinuxDiskTable) line.values.push_back(column.cell(rise));
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

void run_linux_disk_monitor(BackgroundWorker& worker, Platform& system) {
  const CommandSink& sink = background_sink();
  const char* unreadable = "";
  std::optional<DiskReading> last = read_disks(system, &unreadable);
  if (!last) {
    report_error(sink, format("Perfmon: Unable to read %s\n", unreadable));
    return;
  }
  const RunSettings& run = *worker.run;
  RowSchedule schedule(system, run.sample_interval);

  std::vector<const char*> headings;
  std::vector<DiskFormat> formats;
  for (const LinuxDiskColumn& column : kLinuxDiskTable) {
    headings.push_back(column.heading);
    formats.push_back(column.format);
    if (!append_monitor_line(worker, monitor_legend_line(column.heading, column.source_text))) {
      return;
    }
  }
  const std::string header = disk_header(headings);

  // Tables that cannot be read this time repeat the last lines, as a failed
  // collection does on Windows; the next reading spans both intervals.
  std::vector<DiskLine> lines;
  for (int sample = 0; sample < run.samples; ++sample) {
    if (!append_monitor_line(worker, header)) return;
    if (!schedule.wait_for_row(worker, sample)) return;
    if (std::optional<DiskReading> now = read_disks(system, &unreadable)) {
      lines = disk_lines(*last, *now);
      last = std::move(now);
    }
    for (const DiskLine& line : lines) {
      std::string row = disk_row(padded_instance(line.instance), run.sample_interval * sample,
                                 formats, line.values);
      if (!append_monitor_line(worker, row)) return;
    }
  }
}

}  // namespace orvex
