// The shape of the prestats and poststats catalogue tables. Both catalogues
// are data of this shape and are walked by the one routine of
// catalogue_walker.h.
#pragma once

#include <vector>

#include "catalogue/catalogue_conditions.h"
#include "catalogue/catalogue_releases.h"

namespace orvex {

enum class Section { config, perf };

enum class Destination {
  run_now,        // run_controller_command on the current controller
  tanvel_config,  // appended to the tanvel configuration list
  tanvel_perf,    // appended to the tanvel performance list
};

// One group of entries, or for a release group one distinct entry sequence
// of it. Columns:
//   section      the section the group belongs to: CONFIG or PERF
//   group        row identifier: C1.., P1.. for common groups, RC1.., RP1..
//                for release groups; several rows of a release group share
//                the identifier and never share a release
//   condition    the condition words that must all hold (when::a | when::b)
//   releases     kCommon for a common group (every label, recognised or
//                not); for a release group the releases that get these entries
//   destination  what is done with each entry
//   entries      the command texts in the order they are handled, byte for
//                byte, trailing blanks included
struct CatalogueRow {
  Section section;
  const char* group;
  Condition condition;
  ReleaseSet releases;
  Destination destination;
  std::vector<const char*> entries;
};

// The order in which a section's release groups are walked for a release.
// Columns:
//   section   CONFIG or PERF
//   releases  the releases that share this order; each release is in one row
//             per section
//   groups    the release group identifiers, in walking order
struct GroupOrderRow {
  Section section;
  ReleaseSet releases;
  std::vector<const char*> groups;
};

// One phase's catalogue.
struct Catalogue {
  const char* phase;                      // "PRESTATS" or "POSTSTATS", for the labels
  const std::vector<CatalogueRow>* rows;  // common groups in walking order, then release groups
  const std::vector<GroupOrderRow>* order;
  void (*qtree_step)();                   // the per-volume qtree statistics of the phase
};

}  // namespace orvex
