#include "catalogue/tanvel_expansion.h"

#include <vector>

#include "exec/command_forms.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"
#include "run/output.h"

namespace orvex {

namespace {

void run_list(const std::vector<std::string>& list, const std::string& name,
              const std::string& path) {
  for (const std::string& text : list) {
    run_controller_command(expand_tanvel_template(text, name, path));
  }
}

}  // namespace

std::string tanvel_tag(const std::string& controller, const std::string& tanvel) {
  return (controller + ":[TL]:" + tanvel).substr(0, limits::kTanvelTag);
}

std::string expand_tanvel_template(const std::string& text, const std::string& name,
                                   const std::string& path) {
  std::string command = text.substr(0, limits::kCommandTemplate);
  replace_all(command, "TLNAME", name);
  replace_all(command, "TLPATH", path);
  return command;
}

void run_tanvel_commands(const std::string& phase) {
  const ControllerRecord& record = current_controller();
  ProcessState& state = process_state();
  for (int i = 0; i < record.tanvel_count(); ++i) {
    const std::string& name = record.tanvel_names[i];
    const std::string& path = record.tanvel_paths[i];
    std::string tag = tanvel_tag(record.name, name);
    report("=-=-=-=-=-= BEGIN " + phase + " =-=-=-=-=-= " + tag + "\n");
    progress("Tanvel: " + name + "\n");
    state.section_label = "CONFIG " + tag + " " + phase;
    run_list(state.tanvel_config_list, name, path);
    state.section_label = "PERF " + tag + " " + phase;
    run_list(state.tanvel_perf_list, name, path);
    report("=-=-=-=-=-= END " + phase + " =-=-=-=-=-= " + tag + "\n");
  }
}

}  // namespace orvex
