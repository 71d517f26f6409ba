/*
 * Makes up counter figures for a fixed table of objects, without keeping any counts. A caller
 * looks up rows of the table and passes them to one of two printers, which expand a row into its
 * instances and counters and ask for a figure for each. A figure depends on the host name and the
 * full counter name, plus the elapsed seconds for a dump or the round number for a rate display,
 * so equal input prints equal text.
 */
#include "stats_objects.h"

#include "command.h"
#include "figures.h"
#include "inventory.h"

namespace ctlsim {
namespace {

// Row order is the order of a dump over every object. Lists are split at blanks, so no single name
// may hold one. A counter's name also picks its unit (see level_unit), so renaming a counter can
// turn a count into a percentage. Give array and labels together or leave both empty: the dump
// skips labels without an array, while the rate display would print them.
const StatsObject kStatsObjects[] = {
    {"system", Instances::kListed, "system",
     "nfs_ops cifs_ops fcp_ops iscsi_ops net_data_recv net_data_sent disk_data_read disk_data_written "
     "cpu_busy",
     "", ""},
    {"processor", Instances::kProcessors, "", "processor_busy processor_elapsed_time", "domain_busy",
     "idle kahuna storage exempt raid target netcache"},
    {"nfsv3", Instances::kListed, "nfs",
     "nfsv3_ops nfsv3_read_ops nfsv3_write_ops nfsv3_read_latency nfsv3_write_latency", "nfsv3_op_count",
     "getattr setattr lookup access read write create remove readdir fsstat"},
    {"cifs", Instances::kListed, "cifs", "cifs_ops cifs_latency cifs_read_ops cifs_write_ops", "", ""},
    {"fcp", Instances::kListed, "fcp", "fcp_ops fcp_read_data fcp_write_data fcp_latency", "", ""},
    {"iscsi", Instances::kListed, "iscsi", "iscsi_ops iscsi_read_data iscsi_write_data iscsi_latency", "", ""},
    {"lun", Instances::kLuns, "", "read_ops write_ops other_ops read_data write_data avg_latency queue_full",
     "", ""},
    {"target", Instances::kListed, "0c 0d", "read_ops write_ops read_data write_data queue_full", "", ""},
    {"volume", Instances::kVolumes, "", "total_ops read_ops write_ops read_data write_data avg_latency", "",
     ""},
    {"aggregate", Instances::kListed, "aggr0", "total_transfers user_reads user_writes cp_reads", "", ""},
    {"disk", Instances::kDisks, "", "disk_busy user_reads user_writes cp_reads",
     "", ""},
    {"zarn", Instances::kListed, "zarn", "zarn_msgs zarn_suspends zarn_restarts", "", ""},
    {"ifnet", Instances::kListed, "e0a e0b", "recv_packets send_packets recv_errors send_errors", "", ""},
    {"nvram", Instances::kListed, "nvram", "nvram_write_bytes nvram_flushes", "", ""},
    {"readahead", Instances::kListed, "readahead", "requested read_ahead hits misses", "", ""},
    {"lmem", Instances::kListed, "lmem", "lmem_alloc lmem_free lmem_waits", "", ""},
    {"priorityqueue", Instances::kListed, "default", "queued dispatched", "", ""},
    {"prisched", Instances::kListed, "prisched", "schedules wakeups", "", ""},
    {"ext_cache", Instances::kListed, "ext_cache", "hits misses inserts evicts", "", ""},
    {"ext_cache_obj", Instances::kListed, "ec0", "blocks usage accesses", "", ""},
    {"cobbrel", Instances::kListed, "cobbrel", "cobbrel_ops cobbrel_errors", "", ""},
};

// Only kListed rows use their instances column. The other sources ask the inventory on each call,
// and an object without instances prints no lines at all.
std::vector<std::string> instance_names(const Controller& controller, const StatsObject& object) {
  switch (object.source) {
    case Instances::kListed: return split_words(object.instances);
    case Instances::kVolumes: return volume_names(controller);
    case Instances::kLuns: return lun_paths(controller);
    case Instances::kDisks: return disk_names();
    case Instances::kProcessors: {
      std::vector<std::string> names;
      for (int i = 0; i < processor_count(controller); ++i) names.push_back("processor" + std::to_string(i));
      return names;
    }
  }
  return {};
}

// Per-second figure of one counter; the same for every call.
long rate_of(const Controller& controller, const std::string& what) {
  // A new generator for each figure makes it independent of which other counters are printed, and
  // in what order.
  return Figures(controller.host + "\n" + what).between(1, 5000);
}

// Busy counters are percentages and latencies milliseconds: they do not
// add up over time as counts do.
const char* level_unit(const std::string& counter) {
  // The length test keeps the start position from wrapping on names shorter than four characters.
  // "disk_busy" gives "%", "avg_latency" gives "ms"; nullptr marks a count.
  if (counter.size() >= 4 && counter.compare(counter.size() - 4, 4, "busy") == 0) return "%";
  if (counter.find("latency") != std::string::npos) return "ms";
  return nullptr;
}

// Counts grow with the time, levels ignore it. A rate of 1234 over 2.5 seconds gives "3085" as a
// count; as a level it gives "22%" (1234 % 101, so 0 to 100) or "34ms" (1234 % 50, so 0 to 49).
std::string figure(const Controller& controller, const std::string& what, const std::string& counter,
                   double seconds) {
  long rate = rate_of(controller, what);
  const char* unit = level_unit(counter);
  if (unit == nullptr) return std::to_string(static_cast<long>(rate * seconds));
  return std::to_string(*unit == '%' ? rate % 101 : rate % 50) + unit;
}

}  // namespace

// The match is exact, including case. The pointer refers to the static table, so it stays valid
// for the whole run and must not be freed.
const StatsObject* find_stats_object(const std::string& name) {
  for (const StatsObject& object : kStatsObjects)
    if (name == object.name) return &object;
  return nullptr;
}

std::vector<const StatsObject*> all_stats_objects() {
  std::vector<const StatsObject*> objects;
  for (const StatsObject& object : kStatsObjects) objects.push_back(&object);
  return objects;
}

std::string dump_lines(const Controller& controller, const StatsObject& object, double seconds,
                       const std::string& instance_suffix) {
  std::string text;
  for (const std::string& instance : instance_names(controller, object)) {
    // The suffix becomes part of the name that seeds the figures, so "ifnet:e0a_2:" gets figures
    // of its own and does not repeat those of "ifnet:e0a:".
    std::string head = std::string(object.name) + ":" + instance + instance_suffix + ":";
    for (const std::string& counter : split_words(object.counters))
      text += head + counter + ":" + figure(controller, head + counter, counter, seconds) + "\n";
    if (*object.array == '\0') continue;
    text += head + object.array + ":\n";
    // The unit is chosen from the label alone, so the labels under "domain_busy" are counts
    // although the array's own name ends in "busy".
    for (const std::string& label : split_words(object.labels))
      text += "\t" + label + ": " + figure(controller, head + object.array + "." + label, label, seconds) + "\n";
  }
  return text;
}

std::string rate_lines(const Controller& controller, const StatsObject& object, long round) {
  std::string text;
  // With the round in the seed, the figures change from round to round, yet round 0 looks the same
  // in every run.
  std::string when = "\n" + std::to_string(round);
  for (const std::string& instance : instance_names(controller, object)) {
    std::string head = std::string(object.name) + ":" + instance + ":";
    Words counters = split_words(object.counters);
    for (const std::string& label : split_words(object.labels))
      counters.push_back(std::string(object.array) + "." + label);
    for (const std::string& counter : counters) {
      // One second makes a count equal to its rate. Levels already carry "%" or "ms" and get no
      // "/s".
      std::string value = figure(controller, head + counter + when, counter, 1.0);
      text += head + counter + ":" + value + (level_unit(counter) == nullptr ? "/s\n" : "\n");
    }
  }
  return text;
}

}  // namespace ctlsim
