#include "catalogue/catalogue_walker.h"

#include "catalogue/tanvel_lists.h"
#include "core/output.h"
#include "exec/command_forms.h"
#include "orvex/limits.h"

namespace orvex {

namespace {

MaybeEnd walk_common_groups(const Catalogue& catalogue, Section section,
                            const CatalogueTarget& target) {
  for (const CatalogueRow& row : *catalogue.rows) {
    if (row.section == section && row.releases.common() &&
        condition_holds(row.condition, target.conditions())) {
      if (MaybeEnd end = handle_row_entries(row, target)) return end;
    }
  }
  return std::nullopt;
}

// Scans the whole table for one group, so table order counts only within a group: with the order
// B, A, the B rows are handled first even if the A rows stand above them.
MaybeEnd walk_release_group(const Catalogue& catalogue, Section section, Group group,
                            Release release, const CatalogueTarget& target) {
  for (const CatalogueRow& row : *catalogue.rows) {
    // Common rows are passed over because walk_common_groups has already handled them; without
    // this test they could run twice.
    if (row.section != section || row.releases.common() || !row.releases.contains(release) ||
        row.group != group) {
      continue;
    }
    if (condition_holds(row.condition, target.conditions())) {
      if (MaybeEnd end = handle_row_entries(row, target)) return end;
    }
  }
  return std::nullopt;
}

MaybeEnd walk_release_groups(const Catalogue& catalogue, Section section,
                             const CatalogueTarget& target) {
  std::optional<Release> release = release_of_label(target.record.release_label);
  if (!release) return std::nullopt;  // an unrecognised label gets the common groups only
  for (const GroupOrderRow& order : *catalogue.order) {
    if (order.section != section || !order.releases.contains(*release)) continue;
    for (Group group : order.groups) {
      if (MaybeEnd end = walk_release_group(catalogue, section, group, *release, target)) {
        return end;
      }
    }
    // Only the first order row that matches the section and release counts.
    break;
  }
  return std::nullopt;
}

MaybeEnd walk_section(const Catalogue& catalogue, Section section, const CatalogueTarget& target) {
  if (MaybeEnd end = walk_common_groups(catalogue, section, target)) return end;
  return walk_release_groups(catalogue, section, target);
}

}  // namespace

MaybeEnd handle_row_entries(const CatalogueRow& row, const CatalogueTarget& target) {
  for (const char* entry : row.entries) {
    switch (row.destination) {
      case Destination::run_now:
        if (MaybeEnd end = run_end_after(run_controller_command(target.sink, target.record, entry))) {
          return end;
        }
        break;
      case Destination::tanvel_config:
        append_tanvel_template(target.tanvel_lists.config, entry);
        break;
      case Destination::tanvel_perf:
        append_tanvel_template(target.tanvel_lists.perf, entry);
        break;
    }
  }
  return std::nullopt;
}

MaybeEnd run_volume_command(const CommandSink& sink, const ControllerRecord& controller,
                            std::string text) {
  if (text.size() > limits::kCommandTemplate) text.resize(limits::kCommandTemplate);
  return run_end_after(run_controller_command(sink, controller, text));
}

MaybeEnd walk_catalogue(const Catalogue& catalogue, const CatalogueTarget& target) {
  empty_tanvel_lists(target.tanvel_lists);
  const std::string& name = target.record.name;
  if (!target.run.perf_only) {
    target.sink.set_section_label(format("CONFIG %s %s", name.c_str(), catalogue.phase));
    if (MaybeEnd end = walk_section(catalogue, Section::config, target)) return end;
  }
  if (!target.run.config_only) {
    target.sink.set_section_label(format("PERF %s %s", name.c_str(), catalogue.phase));
    if (MaybeEnd end = walk_section(catalogue, Section::perf, target)) return end;
    if (condition_holds(when::fennmark_non_zero | when::vkx_rebuild, target.conditions())) {
      return catalogue.qtree_step(target.sink, target.record);
    }
  }
  return std::nullopt;
}

}  // namespace orvex
