#include "catalogue/catalogue_conditions.h"

namespace orvex {

const std::vector<ConditionWord>& condition_words() {
  using On = const ConditionContext&;
  static const std::vector<ConditionWord> words = {
      {when::m_not_given, "-M not given", [](On on) { return !on.run.restricted_mode; }},
      {when::z_not_given, "-z not given", [](On on) { return !on.run.no_core_stats; }},
      {when::nfs, "nfs", [](On on) { return on.flags.nfs == 1; }},
      {when::cifs, "cifs", [](On on) { return on.flags.cifs == 1; }},
      {when::fcp, "fcp", [](On on) { return on.flags.fcp == 1; }},
      {when::iscsi, "iscsi", [](On on) { return on.flags.iscsi == 1; }},
      {when::fennmark, "fennmark", [](On on) { return on.flags.fennmark == 1; }},
      {when::holdvane, "holdvane", [](On on) { return on.flags.hv == 1; }},
      {when::tanvel, "tanvel", [](On on) { return on.flags.zenthary == 1; }},
      {when::cobbrel, "cobbrel", [](On on) { return on.flags.cob_brel == 1; }},
      {when::a_sis, "a_sis", [](On on) { return on.flags.a_sis == 1; }},
      {when::cluster, "cluster", [](On on) { return on.flags.cluster == 1; }},
      {when::fennmark_not_1, "fennmark count not 1", [](On on) { return on.flags.fennmark != 1; }},
      {when::tanvel_not_1, "tanvel count not 1", [](On on) { return on.flags.zenthary != 1; }},
      {when::fennmark_non_zero, "fennmark count non-zero",
       [](On on) { return on.flags.fennmark != 0; }},
      {when::nfs_only_mode, "NFS-only mode", [](On on) { return on.flags.nfs_only; }},
      {when::selective_stats, "selective stats mode",
       [](On on) { return on.flags.legacy_mode; }},
      {when::vkx_rebuild, "vkx_rebuild", [](On on) { return on.record.vkx_rebuild; }},
      {when::fcp_or_iscsi, "fcp or iscsi",
       [](On on) { return on.flags.fcp == 1 || on.flags.iscsi == 1; }},
  };
  return words;
}

Condition known_conditions() {
  Condition known = when::always;
  for (const ConditionWord& w : condition_words()) known = known | w.bit;
  return known;
}

bool condition_holds(Condition condition, const ConditionContext& on) {
  // Without this check the loop would pass over an undecided bit: 1u << 19 alone would match no
  // row and give true.
  if ((condition & ~static_cast<std::uint32_t>(known_conditions())) != 0) return false;
  for (const ConditionWord& w : condition_words()) {
    // All set bits must pass, so fcp | iscsi needs both counts to be 1; the either-or case has its
    // own bit, fcp_or_iscsi.
    if ((condition & w.bit) != 0 && !w.holds(on)) return false;
  }
  return true;
}

}  // namespace orvex
