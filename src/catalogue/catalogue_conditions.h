// The condition words of the prestats and poststats catalogues, as bits that
// a table row combines with | (every bit must hold).
#pragma once

#include <cstdint>
#include <vector>

#include "orvex/controller.h"
#include "orvex/run_settings.h"
#include "orvex/service_flags.h"

namespace orvex {

namespace when {

// One bit per condition word; a row's condition is the | of its words.
// Licence words hold when the licence count is exactly 1.
enum Condition : std::uint32_t {
  always = 0,
  m_not_given = 1u << 0,         // -M not given: restricted mode is off
  z_not_given = 1u << 1,         // -z not given
  nfs = 1u << 2,
  cifs = 1u << 3,
  fcp = 1u << 4,
  iscsi = 1u << 5,
  fennmark = 1u << 6,
  holdvane = 1u << 7,            // licence count hv
  tanvel = 1u << 8,              // licence count zenthary
  cobbrel = 1u << 9,             // licence count cob_brel
  a_sis = 1u << 10,
  cluster = 1u << 11,
  fennmark_not_1 = 1u << 12,     // fennmark count 0, or 2 and more
  tanvel_not_1 = 1u << 13,       // zenthary count 0, or 2 and more
  fennmark_non_zero = 1u << 14,
  nfs_only_mode = 1u << 15,      // service flag nfs_only is set
  selective_stats = 1u << 16,    // service flag legacy_mode is set
  vkx_rebuild = 1u << 17,        // the controller record's vkx_rebuild is set
  fcp_or_iscsi = 1u << 18,       // fcp or iscsi, either count exactly 1
};

// Both words must hold.
constexpr Condition operator|(Condition a, Condition b) {
  return static_cast<Condition>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

}  // namespace when

using Condition = when::Condition;

// What the condition words are decided on: the run, the controller's
// service flags as loaded for the phase, and its record.
struct ConditionContext {
  const RunSettings& run;
  const ServiceFlags& flags;
  const ControllerRecord& record;
};

// A condition word with the rule that decides it.
struct ConditionWord {
  Condition bit;
  const char* word;                            // the word as the catalogue tables name it
  bool (*holds)(const ConditionContext& on);
};

// Every condition word, one row each; the only place where a word is decided.
const std::vector<ConditionWord>& condition_words();

// The | of every bit that condition_words() decides.
Condition known_conditions();

// True when every word of the condition holds; `always` always holds. A bit
// that no condition word decides never holds.
bool condition_holds(Condition condition, const ConditionContext& on);

}  // namespace orvex
