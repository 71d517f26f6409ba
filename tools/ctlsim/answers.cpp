/*
 * Makes up the text a simulated controller prints for commands it answers itself, and hands each
 * finished text to write_out in one call. Nothing is kept between calls: figures come from a hash
 * of the host name, and for the generic answer also of the tanvel and the command, so a repeated
 * call agrees with the earlier one while another host can differ. The help list is filtered from a
 * fixed table by the controller's help_style. The two silent answers write nothing.
 */
#include "answers.h"

#include <cstdio>

#include "figures.h"
#include "output.h"

namespace ctlsim {
namespace {

// The controller's command vocabulary as "help" lists it.
//   name    the command
//   style   kAll: every help style lists it; kPrivAndStatit: the "statit"
//           and "priv" styles; kStatitOnly: only the "statit" style
enum class Listed { kAll, kPrivAndStatit, kStatitOnly };
struct HelpRow {
  const char* name;
  Listed style;
};
// Help prints the names in this order. A name must stay under 16 characters, or it fills its
// column and runs into the next one.
const HelpRow kHelpCommands[] = {
    {"?", Listed::kAll},          {"backup", Listed::kAll},     {"cifs", Listed::kAll},
    {"config", Listed::kAll},     {"date", Listed::kAll},       {"df", Listed::kAll},
    {"dns", Listed::kAll},        {"environment", Listed::kAll}, {"exportfs", Listed::kAll},
    {"fcstat", Listed::kAll},     {"fennmark", Listed::kAll},   {"halt", Listed::kAll},
    {"help", Listed::kAll},       {"holdvane", Listed::kAll},   {"hostname", Listed::kAll},
    {"httpstat", Listed::kAll},   {"ifconfig", Listed::kAll},   {"ifstat", Listed::kAll},
    {"igroup", Listed::kAll},     {"iscsi", Listed::kAll},      {"license", Listed::kAll},
    {"lun", Listed::kAll},        {"netdiag", Listed::kAll},    {"netstat", Listed::kAll},
    {"nfsstat", Listed::kAll},    {"nis", Listed::kAll},        {"options", Listed::kAll},
    {"ping", Listed::kAll},       {"priv", Listed::kPrivAndStatit}, {"qtree", Listed::kAll},
    {"quota", Listed::kAll},      {"rdfile", Listed::kAll},     {"reboot", Listed::kAll},
    {"registry", Listed::kAll},   {"route", Listed::kAll},      {"routed", Listed::kAll},
    {"snap", Listed::kAll},       {"snmp", Listed::kAll},       {"statit", Listed::kStatitOnly},
    {"stats", Listed::kAll},      {"storage", Listed::kAll},    {"sysconfig", Listed::kAll},
    {"sysstat", Listed::kAll},    {"tanvel", Listed::kAll},     {"timezone", Listed::kAll},
    {"traceroute", Listed::kAll}, {"uptime", Listed::kAll},     {"version", Listed::kAll},
    {"vif", Listed::kAll},        {"vlan", Listed::kAll},       {"vol", Listed::kAll},
    {"wrfile", Listed::kAll},     {"ypcat", Listed::kAll},
};

bool listed(Listed style, const std::string& help_style) {
  switch (style) {
    case Listed::kAll: return true;
    case Listed::kPrivAndStatit: return help_style == "statit" || help_style == "priv";
    case Listed::kStatitOnly: return help_style == "statit";
  }
  return false;
}

}  // namespace

void answer_silent(const CommandContext&, const Words&) {}

void answer_nothing(const CommandContext&, const Words&) {}

void answer_help(const CommandContext& context, const Words&) {
  std::string style;
  // Without a help_style the full list is shown. A word that is neither statit nor priv drops both
  // of those commands.
  if (!context.controller.read("help_style", &style)) style = "statit";
  style = trim(style);
  std::string text;
  std::string line;
  int column = 0;
  for (const HelpRow& row : kHelpCommands) {
    if (!listed(row.style, style)) continue;
    char cell[32];
    snprintf(cell, sizeof cell, "%-16s", row.name);
    line += cell;
    if (++column == 5) {
      text += trim(line) + "\n";
      line.clear();
      column = 0;
    }
  }
  // A last row of fewer than five names is still waiting here. The full list has 53 names, so ten
  // rows are done and three names remain.
  if (column != 0) text += trim(line) + "\n";
  write_out(text);
}

void answer_mem_stats(const CommandContext& context, const Words& args) {
  unsigned long hash = hash_text(context.controller.host);
  // Gives 2048, 4096 or 8192 MB. A hash of 100 makes the total 4096, free memory 1024 + 3 = 1027,
  // the cache 2048 and the kernel share 1021, which add up to the total again.
  unsigned long total_mb = 2048ul << (hash % 3);
  unsigned long free_mb = total_mb / 4 + hash % 97;
  std::string text;
  if (!args.empty() && args[0] == "-b")
    text += "Memory statistics baseline recorded on " + context.controller.host + ".\n";
  text += "System memory:      " + std::to_string(total_mb) + " MB\n";
  text += "Free memory:        " + std::to_string(free_mb) + " MB\n";
  text += "Buffer cache:       " + std::to_string(total_mb / 2) + " MB\n";
  // This is a quarter of the total less at most 96, so at least 416 MB, and the unsigned
  // subtraction cannot wrap.
  text += "Kernel allocations: " + std::to_string(total_mb - free_mb - total_mb / 2) + " MB\n";
  write_out(text);
}

void answer_generic(const CommandContext& context, const std::string& command) {
  std::string where = context.controller.host;
  if (!context.tanvel.empty()) where += "/" + context.tanvel;
  Words words = split_words(command);
  std::string item = words.empty() ? std::string("value") : words[0];
  unsigned long hash = hash_text(where + "\n" + command);
  std::string text = where + ": " + command + "\n";
  for (int i = 0; i < 3; ++i) {
    // The mask keeps 32 bits, so the steps run alike whether unsigned long has 32 or 64 bits.
    hash = (hash * 1103515245ul + 12345ul) & 0xfffffffful;
    text += "  " + item + "." + std::to_string(i) + "  " + std::to_string(hash % 100000) + "\n";
  }
  write_out(text);
}

}  // namespace ctlsim
