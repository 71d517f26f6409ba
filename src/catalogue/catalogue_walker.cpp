#include "catalogue/catalogue_walker.h"

#include <cstring>

#include "catalogue/tanvel_lists.h"
#include "exec/command_forms.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"
#include "run/output.h"

namespace orvex {

namespace {

void walk_common_groups(const Catalogue& catalogue, Section section) {
  for (const CatalogueRow& row : *catalogue.rows) {
    if (row.section == section && row.releases.common() && condition_holds(row.condition)) {
      handle_row_entries(row);
    }
  }
}

void walk_release_group(const Catalogue& catalogue, Section section, const char* group,
                        Release release) {
  for (const CatalogueRow& row : *catalogue.rows) {
    if (row.section != section || row.releases.common() || !row.releases.contains(release) ||
        std::strcmp(row.group, group) != 0) {
      continue;
    }
    if (condition_holds(row.condition)) handle_row_entries(row);
  }
}

void walk_release_groups(const Catalogue& catalogue, Section section) {
  std::optional<Release> release = release_of_label(current_controller().release_label);
  if (!release) return;  // an unrecognised label gets the common groups only
  for (const GroupOrderRow& order : *catalogue.order) {
    if (order.section != section || !order.releases.contains(*release)) continue;
    for (const char* group : order.groups) walk_release_group(catalogue, section, group, *release);
    return;
  }
}

}  // namespace

void handle_row_entries(const CatalogueRow& row) {
  for (const char* entry : row.entries) {
    switch (row.destination) {
      case Destination::run_now:
        run_controller_command(entry);
        break;
      case Destination::tanvel_config:
        append_tanvel_config(entry);
        break;
      case Destination::tanvel_perf:
        append_tanvel_perf(entry);
        break;
    }
  }
}

void run_volume_command(std::string text) {
  if (text.size() > limits::kCommandTemplate) text.resize(limits::kCommandTemplate);
  run_controller_command(text);
}

void walk_catalogue(const Catalogue& catalogue) {
  empty_tanvel_lists();
  if (process_state().current == nullptr) return;
  const std::string& name = current_controller().name;
  if (settings().perf_only == 0) {
    process_state().section_label = format("CONFIG %s %s", name.c_str(), catalogue.phase);
    walk_common_groups(catalogue, Section::config);
    walk_release_groups(catalogue, Section::config);
  }
  if (settings().config_only == 0) {
    process_state().section_label = format("PERF %s %s", name.c_str(), catalogue.phase);
    walk_common_groups(catalogue, Section::perf);
    walk_release_groups(catalogue, Section::perf);
    if (condition_holds(when::fennmark_non_zero | when::vkx_rebuild)) catalogue.qtree_step();
  }
}

}  // namespace orvex
