#include "catalogue/catalogue_conditions.h"

#include "orvex/process_state.h"

namespace orvex {

namespace {

const ServiceFlags& flags() { return process_state().service_flags; }

}  // namespace

const std::vector<ConditionWord>& condition_words() {
  static const std::vector<ConditionWord> words = {
      {when::m_not_given, "-M not given", [] { return settings().restricted_mode == 0; }},
      {when::z_not_given, "-z not given", [] { return settings().no_core_stats == 0; }},
      {when::nfs, "nfs", [] { return flags().nfs == 1; }},
      {when::cifs, "cifs", [] { return flags().cifs == 1; }},
      {when::fcp, "fcp", [] { return flags().fcp == 1; }},
      {when::iscsi, "iscsi", [] { return flags().iscsi == 1; }},
      {when::fennmark, "fennmark", [] { return flags().fennmark == 1; }},
      {when::holdvane, "holdvane", [] { return flags().hv == 1; }},
      {when::tanvel, "tanvel", [] { return flags().zenthary == 1; }},
      {when::cobbrel, "cobbrel", [] { return flags().cob_brel == 1; }},
      {when::a_sis, "a_sis", [] { return flags().a_sis == 1; }},
      {when::cluster, "cluster", [] { return flags().cluster == 1; }},
      {when::fennmark_not_1, "fennmark count not 1", [] { return flags().fennmark != 1; }},
      {when::tanvel_not_1, "tanvel count not 1", [] { return flags().zenthary != 1; }},
      {when::fennmark_non_zero, "fennmark count non-zero", [] { return flags().fennmark != 0; }},
      {when::nfs_only_mode, "NFS-only mode", [] { return flags().nfs_only == 1; }},
      {when::selective_stats, "selective stats mode", [] { return flags().legacy_mode == 1; }},
      {when::vkx_rebuild, "vkx_rebuild", [] { return current_controller().vkx_rebuild == 1; }},
      {when::fcp_or_iscsi, "fcp or iscsi",
       [] { return flags().fcp == 1 || flags().iscsi == 1; }},
  };
  return words;
}

Condition known_conditions() {
  Condition known = when::always;
  for (const ConditionWord& w : condition_words()) known = known | w.bit;
  return known;
}

bool condition_holds(Condition condition) {
  if ((condition & ~static_cast<std::uint32_t>(known_conditions())) != 0) return false;
  for (const ConditionWord& w : condition_words()) {
    if ((condition & w.bit) != 0 && !w.holds()) return false;
  }
  return true;
}

}  // namespace orvex
