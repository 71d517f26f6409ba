/*
 * Simulates a kernel trace whose whole state is one record file: the trace runs as long as that
 * file exists. Each call reads the record first and hands it to the handler of its subcommand;
 * start, enable and disable change it and write it back whole, dump only reads it, and stop
 * removes it. No events are collected. A dump derives the number of records from the time a module
 * was enabled and its level, and makes up the lines it lists.
 */
#include "trace_commands.h"

#include <cstdio>
#include <cstdlib>

#include "figures.h"
#include "output.h"
#include "sim_time.h"
#include "state.h"

namespace ctlsim {
namespace {

const char kTraceState[] = "trace";
// Keeps module entries apart from the "buffer" and "started" keys of the same record. It must stay
// an array: trace_dump takes its length with sizeof.
const char kModulePrefix[] = "module.";
// Lines of records a dump writes at most per module; the rest are counted.
constexpr long kListedRecords = 20;

// A module's record in the state: "LEVEL ENABLED_SINCE_MS TRACED_SECONDS",
// ENABLED_SINCE_MS 0 while the module is disabled.
struct Module {
  long level = 0;
  long long since = 0;
  // Holds finished enabled periods only; traced_seconds adds the one still open.
  double traced = 0.0;
};

// Each conversion goes on where the one before stopped, so the order must match module_text. Empty
// text gives zeros throughout, a disabled module, which trace_enable relies on for a module it
// sees for the first time.
Module read_module(const std::string& text) {
  Module module;
  char* end = nullptr;
  module.level = strtol(text.c_str(), &end, 10);
  module.since = strtoll(end, &end, 10);
  module.traced = strtod(end, &end);
  return module;
}

std::string module_text(const Module& module) {
  char text[96];
  snprintf(text, sizeof text, "%ld %lld %.3f", module.level, module.since, module.traced);
  return text;
}

// With 12.5 seconds stored and the module enabled again 4 simulated seconds ago this gives 16.5;
// once disabled, just the stored value.
double traced_seconds(const Module& module) {
  return module.traced + (module.since != 0 ? sim_seconds_since(module.since) : 0.0);
}

// Takes digits with at most one unit letter: "4096" and "8m" pass, "m" and "8mb" do not. Empty
// text needs its own test, because the search finds no wrong character in it.
bool valid_size(const std::string& size) {
  size_t digits = size.find_first_not_of("0123456789");
  if (digits == 0 || size.empty()) return false;
  return digits == std::string::npos ||
         (digits == size.size() - 1 && std::string("kKmMgG").find(size.back()) != std::string::npos);
}

bool is_level(const std::string& word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

void trace_start(const CommandContext& context, const Words& args, StateRecord& record) {
  std::string size = "8m";
  if (args.size() == 3 && args[1] == "-b") size = args[2];
  if ((args.size() != 1 && args.size() != 3) || (args.size() == 3 && args[1] != "-b")) {
    write_err("usage: trace start [-b size]\n");
    return;
  }
  if (!valid_size(size)) {
    write_err("trace: invalid buffer size " + size + "\n");
    return;
  }
  // A running trace always has entries, since a start writes the two below.
  if (!record.empty()) {
    write_err("trace: a trace is already running\n");
    return;
  }
  record["buffer"] = size;
  record["started"] = std::to_string(wall_clock_ms());
  write_state_record(context.controller, kTraceState, record);
}

void trace_enable(const CommandContext& context, const Words& args, StateRecord& record) {
  if (args.size() < 2) {
    write_err("usage: trace enable module level [module level ...]\n");
    return;
  }
  // Read once, so that all modules enabled by one command start at the same moment.
  long long now = wall_clock_ms();
  for (size_t i = 1; i < args.size(); ++i) {
    // A module without a level is traced at level 1.
    long level = 1;
    if (i + 1 < args.size() && is_level(args[i + 1])) level = atol(args[i + 1].c_str());
    std::string key = kModulePrefix + args[i];
    Module module = read_module(record[key]);
    // A module that is already enabled keeps its start time, and only its level changes.
    if (module.since == 0) module.since = now;
    module.level = level;
    record[key] = module_text(module);
    // Steps over the level just used: "enable a 3 b" sets a to level 3 and b to level 1.
    if (i + 1 < args.size() && is_level(args[i + 1])) ++i;
  }
  write_state_record(context.controller, kTraceState, record);
}

void trace_disable(const CommandContext& context, const Words& args, StateRecord& record) {
  if (args.size() != 2) {
    write_err("usage: trace disable module\n");
    return;
  }
  std::string key = kModulePrefix + args[1];
  auto found = record.find(key);
  // Looks the key up without inserting it; an unknown module becomes a default one and fails the
  // same test as a disabled one.
  Module module = found == record.end() ? Module() : read_module(found->second);
  if (module.since == 0) {
    write_err("trace: module " + args[1] + " is not enabled\n");
    return;
  }
  // The open period must be added before since is cleared, or its time would be lost. The level
  // stays, so a later dump still counts the module.
  module.traced = traced_seconds(module);
  module.since = 0;
  record[key] = module_text(module);
  write_state_record(context.controller, kTraceState, record);
}

void trace_dump(const CommandContext& context, const Words& args, StateRecord& record) {
  if (args.size() != 2 || args[1].empty() || args[1][0] != '/') {
    write_err("usage: trace dump <absolute pathname>\n");
    return;
  }
  std::string text = "trace of " + context.controller.host + ", buffer " + record["buffer"] + "\n";
  long records = 0;
  for (const auto& entry : record) {
    if (entry.first.compare(0, sizeof kModulePrefix - 1, kModulePrefix) != 0) continue;
    std::string name = entry.first.substr(sizeof kModulePrefix - 1);
    Module module = read_module(entry.second);
    // The current level applies to the whole time, and the fraction is dropped: 2.5 seconds at
    // level 3 give 7 records.
    long count = static_cast<long>(traced_seconds(module) * module.level);
    records += count;
    text += "module " + name + " level " + std::to_string(module.level) + ": " + std::to_string(count) + " records\n";
    // Seeded by host and module only, so a later dump lists the same first events and adds more.
    Figures figures(context.controller.host + "\ntrace\n" + name);
    for (long i = 0; i < count && i < kListedRecords; ++i)
      text += "  " + name + " event " + std::to_string(figures.between(1, 64)) + " arg " +
              std::to_string(figures.between(0, 1 << 20)) + "\n";
  }
  std::string local;
  FILE* file = nullptr;
  // Binary mode keeps line ends as a bare "\n" on Windows too.
  if (context.controller.tree_path(args[1], &local)) file = fopen(local.c_str(), "wb");
  if (file == nullptr) {
    write_err("trace: cannot write " + args[1] + "\n");
    return;
  }
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
  write_out("trace: " + std::to_string(records) + " records dumped to " + args[1] + "\n");
}

}  // namespace

void answer_trace(const CommandContext& context, const Words& args) {
  const std::string sub = args.empty() ? std::string() : args[0];
  StateRecord record;
  bool running = read_state_record(context.controller, kTraceState, &record);
  // Handled before the running test below, as it is the one subcommand that needs no running
  // trace.
  if (sub == "start") {
    trace_start(context, args, record);
    return;
  }
  if (sub != "enable" && sub != "disable" && sub != "dump" && sub != "stop") {
    write_err("usage: trace start | enable | disable | dump | stop\n");
    return;
  }
  if (!running) {
    write_err("trace: no trace is running\n");
    return;
  }
  if (sub == "enable") trace_enable(context, args, record);
  if (sub == "disable") trace_disable(context, args, record);
  if (sub == "dump") trace_dump(context, args, record);
  if (sub == "stop") remove_state_file(context.controller, kTraceState);
}

}  // namespace ctlsim
