#include "host/logical_disk_monitor.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "core/output.h"
#include "host/counter_helpers.h"

namespace orvex {

// counter                          heading
const std::array<DiskColumn, kDiskColumns> kDiskTable = {{
    {"% Disk Time", "%DT"},
    {"% Disk Read Time", "%DRT"},
    {"% Disk Write Time", "%DWT"},
    {"Avg. Disk Queue Length", "aQL"},
    {"Avg. Disk Read Queue Length", "aRQL"},
    {"Avg. Disk Write Queue Length", "aWQL"},
    {"Avg. Disk sec/Transfer", "aS/x"},
    {"Avg. Disk sec/Read", "aS/Rd"},
    {"Avg. Disk sec/Write", "aS/Wr"},
    {"Disk Transfers/sec", "xfr/s"},
    {"Disk Reads/sec", "r/s"},
    {"Disk Writes/sec", "w/s"},
    {"Disk Bytes/sec", "KB/s"},
    {"Disk Read Bytes/sec", "rKB/s"},
    {"Disk Write Bytes/sec", "wKB/s"},
    {"Avg. Disk Bytes/Transfer", "aKB/x"},
    {"Avg. Disk Bytes/Read", "aKB/r"},
    {"Avg. Disk Bytes/Write", "aKB/w"},
}};

// Looks for "Disk sec", not just "sec": "Avg. Disk sec/Read" gets four decimals, while the rate
// "Disk Reads/sec" must fall through to integer.
DiskFormat disk_format(const std::string& counter) {
  if (counter.find("Disk sec") != std::string::npos) return DiskFormat::four_decimals;
  if (counter.find("Queue") != std::string::npos) return DiskFormat::one_decimal;
  return DiskFormat::integer;
}

// The factor is 1/1024, so 1048576 bytes show as 1024. The heading decides: one changed in
// kDiskTable must be changed here too, or its column would show plain bytes.
double disk_conversion(const std::string& heading) {
  for (const char* kb : {"KB/s", "rKB/s", "wKB/s", "aKB/x", "aKB/r", "aKB/w"}) {
    if (heading == kb) return 0.0009765625;
  }
  return 1;
}

namespace {

constexpr const char* kTooMany = "Perfmon: Too many logical disks\n";

// Where an expanded path names its disk, whatever the host's language: the
// machine ("\\HOST", or empty) and the instance, the text between the first
// "(" of the object part and the ")" that ends it. The counter element, after
// the last "\\", is not looked at: it is in the host's language and may hold
// parentheses of its own ("Zeit (%)").
struct DiskPath {
  std::string_view machine;
  std::string_view instance;
};

bool parse_disk_path(std::string_view path, DiskPath* out) {
  std::size_t object = 0;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    object = path.find('\\', 2);
    if (object == std::string_view::npos) return false;
  }
  if (object >= path.size() || path[object] != '\\') return false;
  std::size_t counter = path.rfind('\\');
  if (counter <= object + 1) return false;
  std::string_view object_part = path.substr(object + 1, counter - object - 1);
  std::size_t open = object_part.find('(');
  if (open == std::string_view::npos || object_part.back() != ')') return false;
  out->machine = path.substr(0, object);
  out->instance = object_part.substr(open + 1, object_part.size() - open - 2);
  return true;
}

// The system adds counters by their English paths in any language.
std::string english_disk_path(const DiskPath& disk, const char* counter) {
  return std::string(disk.machine) + "\\LogicalDisk(" + std::string(disk.instance) + ")\\" +
         counter;
}

struct DiskInstance {
  DiskPath path;
  std::array<int, kDiskColumns> ids;      // -1: no counter in the slot
  std::array<double, kDiskColumns> values{};
};

// The paths of the buffer, parsed in place: each ends in a zero character,
// the list in an empty path or at the end of what the platform filled.
std::vector<std::string_view> split_paths(const char* buffer, std::size_t length) {
  // For the five characters a, zero, b, zero, zero this gives "a" and "b". The length is tested
  // before each read, so a list without its closing zero still ends in bounds.
  std::vector<std::string_view> paths;
  std::size_t at = 0;
  while (at < length && buffer[at] != '\0') {
    std::size_t end = at;
    while (end < length && buffer[end] != '\0') ++end;
    paths.emplace_back(buffer + at, end - at);
    at = end + 1;
  }
  return paths;
}

struct Expansion {
  std::unique_ptr<char[]> buffer;
  std::size_t length = 0;
};

// The wildcard expanded, with one retry at the size the platform asks for;
// false after the failure has been reported.
bool expand_disks(const CommandSink& sink, Platform& system, Expansion* out) {
  std::size_t capacity = kFirstExpansionLength;
  for (int attempt = 0; attempt < 2; ++attempt) {
    out->buffer.reset(new (std::nothrow) char[capacity]);
    if (!out->buffer) {
      report_error(sink, "Perfmon: global alloc failed\n");
      return false;
    }
    std::size_t length = capacity;
    long status = system.expand_counter_path(kDiskWildcard, out->buffer.get(), &length);
    if (status == 0) {
      out->length = length < capacity ? length : capacity;
      return true;
    }
    // Anything else, not-implemented included, leaves the buffer unfilled.
    if (status != kCounterMoreData || attempt == 1 ||
        length >= std::numeric_limits<std::size_t>::max() - 1) {
      report_error(sink, "Perfmon: Unable to expand the logical disk counters: " +
                             status_text(status) + "\n");
      return false;
    }
    capacity = length + 1;
  }
  return false;
}

// Every disk the expansion lists, in the order of its first path; by the
// whole name, so that HarddiskVolume1 is not HarddiskVolume10. False after
// the failure has been reported.
bool list_disk_instances(const CommandSink& sink, const std::vector<std::string_view>& paths,
                         std::vector<DiskInstance>* instances) {
  for (std::string_view path : paths) {
    DiskPath disk;
    if (!parse_disk_path(path, &disk)) {
      report_error(sink, "Perfmon: ldisk instance name not found: " + std::string(path) + "\n");
      return false;
    }
    bool known = false;
    for (const DiskInstance& instance : *instances) {
      if (instance.path.instance == disk.instance) {
        known = true;
        break;
      }
    }
    if (known) continue;
    if (instances->size() == kMaxDiskInstances) {
      report_error(sink, kTooMany);
      return false;
    }
    DiskInstance instance;
    instance.path = disk;
    instance.ids.fill(-1);
    instances->push_back(instance);
  }
  return true;
}

// Every column of every disk into the query; false after the first refusal
// has been reported.
bool add_disk_counters(const CommandSink& sink, CounterQuery& query,
                       std::vector<DiskInstance>& instances) {
  for (DiskInstance& instance : instances) {
    for (std::size_t c = 0; c < kDiskColumns; ++c) {
      std::string english = english_disk_path(instance.path, kDiskTable[c].counter);
      int id = -1;
      long added = query.add_counter(english, &id);
      if (added != 0) {
        report_error(sink, "Perfmon: PdhAddCounter returns " + status_text(added) + "\n");
        report_error(sink, "Perfmon: \"" + english + "\" is not a valid counter path\n");
        return false;
      }
      instance.ids[c] = id;
    }
  }
  return true;
}

// A failed collection keeps the values of the last one.
void read_disk_values(CounterQuery& query, const std::array<double, kDiskColumns>& conversions,
                      std::vector<DiskInstance>& instances) {
  if (query.collect() != 0) return;
  for (DiskInstance& instance : instances) {
    for (std::size_t c = 0; c < kDiskColumns; ++c) {
      double value = 0;
      int id = instance.ids[c];
      if (id < 0 || query.read_double(id, &value) != 0) value = 0;
      instance.values[c] = value * conversions[c];
    }
  }
}

std::string disk_line(const DiskInstance& instance,
                      const std::array<DiskFormat, kDiskColumns>& formats, int offset_seconds) {
  std::string name(instance.path.instance.substr(0, kDiskInstanceName));
  std::array<std::optional<double>, kDiskColumns> values;
  for (std::size_t c = 0; c < kDiskColumns; ++c) values[c] = instance.values[c];
  return disk_row(echo_safe(padded_instance(name)), offset_seconds, formats, values);
}

}  // namespace

void run_logical_disk_monitor(BackgroundWorker& worker, Platform& system) {
  const CommandSink& sink = background_sink();
  long status = 0;
  std::unique_ptr<CounterQuery> query = system.open_counter_query(&status);
  if (!query) {
    report_error(sink, "Perfmon: pdhopenquery failed\n");
    return;
  }
  Expansion expansion;
  if (!expand_disks(sink, system, &expansion)) return;
  std::vector<DiskInstance> instances;
  std::vector<std::string_view> paths = split_paths(expansion.buffer.get(), expansion.length);
  if (!list_disk_instances(sink, paths, &instances)) return;
  if (!add_disk_counters(sink, *query, instances)) return;

  query->collect();
  const RunSettings& run = *worker.run;
  RowSchedule schedule(system, run.sample_interval);

  std::array<const char*, kDiskColumns> headings;
  for (std::size_t c = 0; c < kDiskColumns; ++c) {
    headings[c] = kDiskTable[c].heading;
    if (!append_monitor_line(worker, monitor_legend_line(headings[c], kDiskTable[c].counter))) return;
  }
  const std::string header = disk_header(headings);

  std::array<DiskFormat, kDiskColumns> formats;
  std::array<double, kDiskColumns> conversions;
  for (std::size_t c = 0; c < kDiskColumns; ++c) {
    formats[c] = disk_format(kDiskTable[c].counter);
    conversions[c] = disk_conversion(kDiskTable[c].heading);
  }

  for (int sample = 0; sample < run.samples; ++sample) {
    if (!append_monitor_line(worker, header)) return;
    if (!schedule.wait_for_row(worker, sample)) return;
    read_disk_values(*query, conversions, instances);
    for (const DiskInstance& instance : instances) {
      std::string row = disk_line(instance, formats, run.sample_interval * sample);
      if (!append_monitor_line(worker, row)) return;
    }
  }
}

}  // namespace orvex
