// Everything known about one controller, and the table of all of them in -f order.
#pragma once

#include <string>
#include <vector>

#include "orvex/licence_counts.h"
#include "orvex/limits.h"

namespace orvex {

// A stats instance the run started on a controller: its name, cut to
// limits::kStatsInstanceTracked characters, and when the start was issued.
struct StatsInstance {
  std::string name;
  long long start_time = 0;  // seconds since 1970
};

// What statit a controller's release allows over the run's length.
enum class StatitMode {
  stutter,     // a long report and slices
  one_report,  // one report an iteration
  none,        // no statit at all
};

// The licence counts (nfs, cifs, ...) are the base.
struct ControllerRecord : LicenceCounts {
  std::string name;
  std::string priv_prefix;
  std::string priv_suffix;
  std::string remote_prefix;            // always ends in a space
  std::string release_label;
  std::string stats_instance_name;       // the main all-objects instance
  long long stats_start_time = 0;
  long long stats_stop_time = 0;
  std::string stats_stop_stamp;         // GMT stamp of the stop's end
  std::vector<std::string> tanvel_names;  // tanvel_count == size()
  std::vector<std::string> tanvel_paths;  // paired with tanvel_names by index
  std::vector<std::string> vif_names;
  StatitMode statit_mode = StatitMode::stutter;
  // The instances started in this prestats phase, in start order; emptied at
  // its beginning, never full. Mutable: the runner's hook notes starts on the
  // record that the command forms hold read-only.
  mutable std::vector<StatsInstance> stats_instances;
  bool stats_enabled = false;
  bool legacy_mode = false;
  bool services_detected = false;           // the licence counts below are valid
  int processors = 0;
  bool nfs_only = false;
  bool vkx_rebuild = false;
  bool unreachable = false;  // the connection check failed
  // The connection check passed: from then on a client ended before its
  // command was done is data lost, not a controller out of reach.
  bool reached = false;
  std::vector<std::string> safe_volumes;

  int tanvel_count() const { return static_cast<int>(tanvel_names.size()); }
  int vif_count() const { return static_cast<int>(vif_names.size()); }
};

// Records in -f order; never more than limits::kControllers.
struct ControllerTable {
  std::vector<ControllerRecord> records;
  int count() const { return static_cast<int>(records.size()); }
};

}  // namespace orvex
