#include "dispatch.h"

#include <cstdio>

#include "answers.h"
#include "disk_commands.h"
#include "faults.h"
#include "file_commands.h"
#include "output.h"
#include "profile_commands.h"
#include "sampling_commands.h"
#include "sim_time.h"
#include "statit_command.h"
#include "stats_commands.h"
#include "trace_commands.h"

namespace ctlsim {
namespace {

void answer_tanvel_run(const CommandContext& context, const Words& args);

// How a row's name must meet the command's words.
enum class Match {
  kWhole,    // the command is exactly the name
  kLeading,  // the command starts with the name's words
};

// The controller's command table; the first matching row answers.
//   name     the command's leading words, in join_words spelling
//   match    see Match
//   handler  gets the words after the name
// Rows answered by answer_nothing are the commands whose answer is only
// their answers file (discovery reads them; a generic answer would be read
// as data).
struct CommandRow {
  const char* name;
  Match match;
  CommandHandler handler;
};
const CommandRow kCommands[] = {
    {"priv set", Match::kLeading, answer_silent},
    {"rc_toggle_basic", Match::kWhole, answer_silent},
    {"version", Match::kWhole, answer_nothing},
    {"help", Match::kLeading, answer_help},
    {"mem_stats", Match::kLeading, answer_mem_stats},
    {"ls", Match::kLeading, answer_ls},
    {"rdfile", Match::kLeading, answer_rdfile},
    {"rm", Match::kLeading, answer_rm},
    {"tanvel run", Match::kLeading, answer_tanvel_run},
    {"sysstat", Match::kLeading, answer_sysstat},
    {"stats show", Match::kLeading, answer_stats_show},
    {"stats start", Match::kLeading, answer_stats_start},
    {"stats stop", Match::kLeading, answer_stats_stop},
    {"lun stats", Match::kLeading, answer_lun_stats},
    {"vif stat", Match::kLeading, answer_vif_stat},
    {"statit", Match::kLeading, answer_statit},
    {"prof", Match::kLeading, answer_prof},
    {"trace", Match::kLeading, answer_trace},
    {"sysconfig -r", Match::kWhole, answer_sysconfig_r},
    {"disk_list", Match::kWhole, answer_disk_list},
    {"license", Match::kWhole, answer_nothing},
    {"sysconfig", Match::kWhole, answer_nothing},
    {"tanvel status", Match::kWhole, answer_nothing},
    {"tanvel status -r", Match::kWhole, answer_nothing},
    {"vif status", Match::kWhole, answer_nothing},
    {"registry walk options.vols", Match::kWhole, answer_nothing},
};

const CommandRow* find_row(const Words& words) {
  for (const CommandRow& row : kCommands) {
    Words name = split_words(row.name);
    if (words.size() < name.size()) continue;
    if (row.match == Match::kWhole && words.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = words[i] == name[i];
    if (same) return &row;
  }
  return nullptr;
}

// "tanvel run NAME COMMAND": the command's answer under a line naming the
// tanvel.
void answer_tanvel_run(const CommandContext& context, const Words& args) {
  if (args.size() < 2) {
    write_err("usage: tanvel run <tanvel name> <command>\n");
    return;
  }
  write_out("===== " + args[0] + "\n");
  CommandContext inside{context.controller, args[0]};
  run_command(inside, join_words(args, 1));
}

void answer(const CommandContext& context, const std::string& command) {
  std::string content;
  if (context.controller.read(answer_file(command), &content)) {
    write_out(unix_line_ends(content));
    return;
  }
  Words words = split_words(command);
  const CommandRow* row = find_row(words);
  if (row == nullptr) {
    answer_generic(context, command);
    return;
  }
  size_t name_words = split_words(row->name).size();
  row->handler(context, Words(words.begin() + name_words, words.end()));
}

}  // namespace

std::vector<std::string> split_commands(const std::string& text) {
  std::vector<std::string> commands;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string command = trim(text.substr(start, end - start));
    if (!command.empty()) commands.push_back(command);
    start = end + 1;
  }
  return commands;
}

void run_command_string(const Controller& controller, const std::string& text) {
  CommandContext context{controller, ""};
  for (const std::string& command : split_commands(text)) run_command(context, command);
}

void run_command(const CommandContext& context, const std::string& command) {
  std::string spelled = join_words(split_words(command));
  FaultPlan plan = plan_faults(context.controller, spelled);
  if (spelled == "version") write_greeting(context.controller);
  if (plan.slow_seconds > 0.0) {
    fflush(stdout);
    sim_sleep(plan.slow_seconds);
  }
  if (plan.hang) hang(context.controller, spelled);
  answer(context, spelled);
  if (plan.huge_lines > 0) write_huge_lines(context.controller, spelled, plan.huge_lines);
  fflush(stdout);
  if (plan.hang_after) hang(context.controller, spelled);
}

}  // namespace ctlsim
