// The shape of the prestats and poststats catalogue tables. Both catalogues
// are data of this shape and are walked by the one routine of
// catalogue_walker.h.
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/catalogue_conditions.h"
#include "catalogue/catalogue_releases.h"
#include "core/run_end.h"
#include "orvex/command_sink.h"
#include "orvex/controller.h"

namespace orvex {

enum class Section { config, perf };

// The catalogue's group names: C and P for the common CONFIG and PERF
// groups, RC and RP for the release groups. Listed once; each becomes an
// enumerator of Group and the text group_name gives.
#define ORVEX_CATALOGUE_GROUPS(X)                                                      \
  X(C1) X(C2) X(C3) X(C4) X(C5) X(C6) X(C7) X(C8) X(C9) X(C10) X(C11)                  \
  X(P1) X(P2) X(P3) X(P4) X(P5) X(P6) X(P7) X(P8) X(P9) X(P10) X(P11)                  \
  X(RC1) X(RC2) X(RC3) X(RC4) X(RC5) X(RC6) X(RC7) X(RC8) X(RC9)                       \
  X(RP1) X(RP2) X(RP3) X(RP4) X(RP5) X(RP6) X(RP7) X(RP8) X(RP9) X(RP10) X(RP11)       \
  X(RP12) X(RP13) X(RP14) X(RP15) X(RP16)

enum class Group : std::uint8_t {
#define ORVEX_GROUP_ENUMERATOR(name) name,
  ORVEX_CATALOGUE_GROUPS(ORVEX_GROUP_ENUMERATOR)
#undef ORVEX_GROUP_ENUMERATOR
};

// "C1", "RP16", ...
const char* group_name(Group group);

enum class Destination {
  run_now,        // run_controller_command on the walked controller
  tanvel_config,  // appended to the tanvel configuration list
  tanvel_perf,    // appended to the tanvel performance list
};

// One group of entries, or for a release group one distinct entry sequence
// of it. Columns:
//   section      the section the group belongs to: CONFIG or PERF
//   group        the group: C1.., P1.. for common groups, RC1.., RP1.. for
//                release groups; several rows of a release group share it
//                and never share a release
//   condition    the condition words that must all hold (when::a | when::b)
//   releases     kCommon for a common group (every label, recognised or
//                not); for a release group the releases that get these entries
//   destination  what is done with each entry
//   entries      the command texts in the order they are handled, byte for
//                byte, trailing blanks included
struct CatalogueRow {
  Section section;
  Group group;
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
//   groups    the release groups, in walking order
struct GroupOrderRow {
  Section section;
  ReleaseSet releases;
  std::vector<Group> groups;
};

// One phase's catalogue.
struct Catalogue {
  const char* phase;                      // "PRESTATS" or "POSTSTATS", for the labels
  const std::vector<CatalogueRow>* rows;  // common groups in walking order, then release groups
  const std::vector<GroupOrderRow>* order;
  // The per-volume qtree statistics of the phase, on the controller given.
  MaybeEnd (*qtree_step)(const CommandSink& sink, const ControllerRecord& controller);
};

}  // namespace orvex
