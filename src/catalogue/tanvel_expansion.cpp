#include "catalogue/tanvel_expansion.h"

#include <vector>

#include "core/output.h"
#include "core/section_banner.h"
#include "exec/command_forms.h"
#include "orvex/limits.h"

namespace orvex {

namespace {

MaybeEnd run_list(const CommandSink& sink, const ControllerRecord& controller, const std::vector<std::string>& list,
                  const std::string& name, const std::string& path) {
  for (const std::string& text : list) {
    RunOutcome ran =
        run_controller_command(sink, controller, expand_tanvel_template(text, name, path));
    if (MaybeEnd end = run_end_after(ran)) return end;
  }
  return std::nullopt;
}

}  // namespace

std::string tanvel_tag(const std::string& controller, const std::string& tanvel) {
  // The cut applies to the whole tag, so a long controller name shortens or drops the tanvel's
  // part.
  return (controller + ":[TL]:" + tanvel).substr(0, limits::kTanvelTag);
}

std::string expand_tanvel_template(const std::string& text, const std::string& name,
                                   const std::string& path) {
  // The template is cut before expansion and the command again after it. A placeholder split by
  // the first cut no longer matches and stays as literal text.
  const std::string tmpl = text.substr(0, limits::kCommandTemplate);
  const struct {
    const char* placeholder;
    const std::string& value;
  } kPlaceholders[] = {{"TLNAME", name}, {"TLPATH", path}};
  // One pass over the template: inserted names and paths are never searched
  // again, whatever they hold.
  std::string command;
  std::size_t at = 0;
  while (at < tmpl.size()) {
    bool replaced = false;
    for (const auto& p : kPlaceholders) {
      // Near the end of the template compare sees only the characters left, so a partial
      // placeholder such as "TLNA" does not match and is copied one character at a time.
      if (tmpl.compare(at, std::char_traits<char>::length(p.placeholder), p.placeholder) == 0) {
        command += p.value;
        at += std::char_traits<char>::length(p.placeholder);
        replaced = true;
        break;
      }
    }
    if (!replaced) command += tmpl[at++];
  }
  if (command.size() > limits::kCommandLine) command.resize(limits::kCommandLine);
  return command;
}

MaybeEnd run_tanvel_commands(CommandSink& sink, const ControllerRecord& record, const TanvelCommandLists& lists,
                             const std::string& phase) {
  for (int i = 0; i < record.tanvel_count(); ++i) {
    const std::string& name = record.tanvel_names[i];
    const std::string& path = record.tanvel_paths[i];
    std::string tag = tanvel_tag(record.name, name);
    report(sink, section_banner("BEGIN " + phase, tag));
    progress(sink, "Tanvel: " + name + "\n");
    sink.set_section_label("CONFIG " + tag + " " + phase);
    if (MaybeEnd end = run_list(sink, record, lists.config, name, path)) return end;
    sink.set_section_label("PERF " + tag + " " + phase);
    if (MaybeEnd end = run_list(sink, record, lists.perf, name, path)) return end;
    report(sink, section_banner("END " + phase, tag));
  }
  return std::nullopt;
}

}  // namespace orvex
