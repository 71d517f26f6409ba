// The objects of the controller's stats facility and their counters, shared
// by "stats show" and the stats instances.
#pragma once

#include <string>
#include <vector>

#include "controller.h"

namespace ctlsim {

// Where an object's instances come from.
enum class Instances {
  kListed,      // the words of StatsObject::instances
  kProcessors,  // processor0 .. processorN-1 (inventory.h)
  kVolumes,     // the controller's volumes
  kLuns,        // the controller's LUN paths
  kDisks,       // the controller's disks
};

// One object of the stats facility.
//   name       as "stats show" and "stats start" take it
//   source     see Instances; instances  the words for kListed
//   counters   blank-separated counters with one figure each
//   array      a counter with one figure per label ("" for none); labels
//              its labels, blank-separated
struct StatsObject {
  const char* name;
  Instances source;
  const char* instances;
  const char* counters;
  const char* array;
  const char* labels;
};

// The row of an object name; nullptr for an unknown name.
const StatsObject* find_stats_object(const std::string& name);

// Every object, in table order.
std::vector<const StatsObject*> all_stats_objects();

// An object's counters as a counter dump prints them: the totals counted
// over the given simulated seconds, one line "object:instance:counter:value"
// per counter, and for the array counter a line "object:instance:counter:"
// followed by a line "\tlabel: value" per label. The same controller and
// seconds give the same figures. instance_suffix is added to every instance
// name (the further instances of a dump filled to a size).
std::string dump_lines(const Controller& controller, const StatsObject& object, double seconds,
                       const std::string& instance_suffix = "");

// An object's counters as "stats show -r" prints them: per-second figures
// of one round, one line "object:instance:counter:value/s" each (array
// counters as "counter.label").
std::string rate_lines(const Controller& controller, const StatsObject& object, long round);

}  // namespace ctlsim
