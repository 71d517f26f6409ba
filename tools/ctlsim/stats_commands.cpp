#include "stats_commands.h"

#include <cstdio>
#include <cstdlib>

#include "options.h"
#include "output.h"
#include "sim_time.h"
#include "state.h"
#include "stats_objects.h"

namespace ctlsim {
namespace {

std::string instance_state(const std::string& name) { return state_name("stats-", name); }

// The objects named, or every object when none is; false (after an error
// line naming the command) when a name is unknown.
bool named_objects(const std::string& command, const Words& names,
                   std::vector<const StatsObject*>* objects) {
  objects->clear();
  if (names.empty()) {
    *objects = all_stats_objects();
    return true;
  }
  for (const std::string& name : names) {
    const StatsObject* object = find_stats_object(name);
    if (object == nullptr) {
      write_err(command + ": no such object: " + name + "\n");
      return false;
    }
    objects->push_back(object);
  }
  return true;
}

// The name given with -I, or an error line and false.
bool instance_name(const std::string& command, const Words& args, Options* options) {
  std::string bad;
  if (!parse_options(args, "I:", options, &bad) || options->value('I').empty()) {
    write_err("usage: " + command + " -I <identifier> [object ...]\n");
    return false;
  }
  return true;
}

}  // namespace

void answer_stats_show(const CommandContext& context, const Words& args) {
  Options options;
  std::string bad;
  long interval = 1, rounds = 1;
  bool timed = false;
  if (!parse_options(args, "ri:n:", &options, &bad) ||
      (options.has('i') && !parse_count(options.value('i'), 1, &interval)) ||
      (options.has('n') && !parse_count(options.value('n'), 1, &rounds))) {
    write_err("usage: stats show [-r] [-i interval] [-n rounds] [object ...]\n");
    return;
  }
  timed = options.has('i') || options.has('n');
  // -i alone goes on until the client is ended, as on a controller.
  bool forever = options.has('i') && !options.has('n');
  std::vector<const StatsObject*> objects;
  if (!named_objects("stats show", options.operands, &objects)) return;
  for (long round = 0; forever || round < rounds; ++round) {
    if (timed) sim_sleep(static_cast<double>(interval));
    std::string text;
    for (const StatsObject* object : objects) text += rate_lines(context.controller, *object, round);
    write_out(text);
    fflush(stdout);
  }
}

void answer_stats_start(const CommandContext& context, const Words& args) {
  Options options;
  if (!instance_name("stats start", args, &options)) return;
  std::vector<const StatsObject*> objects;
  if (!named_objects("stats start", options.operands, &objects)) return;
  std::string name = options.value('I');
  StateRecord record;
  if (read_state_record(context.controller, instance_state(name), &record)) {
    write_err("stats start: instance " + name + " already exists\n");
    return;
  }
  record["started"] = std::to_string(wall_clock_ms());
  record["objects"] = join_words(options.operands);
  if (!write_state_record(context.controller, instance_state(name), record))
    write_err("stats start: cannot record instance " + name + "\n");
}

void answer_stats_stop(const CommandContext& context, const Words& args) {
  Options options;
  if (!instance_name("stats stop", args, &options)) return;
  std::string name = options.value('I');
  StateRecord record;
  if (!read_state_record(context.controller, instance_state(name), &record)) {
    write_err("stats stop: no such instance: " + name + "\n");
    return;
  }
  double seconds = sim_seconds_since(atoll(record["started"].c_str()));
  std::vector<const StatsObject*> counted;
  named_objects("stats stop", split_words(record["objects"]), &counted);
  Words wanted = options.operands;
  std::string dump = "StatisticsID: " + name + "\n";
  for (const StatsObject* object : counted) {
    bool shown = wanted.empty();
    for (const std::string& word : wanted) shown = shown || word == object->name;
    if (shown) dump += dump_lines(context.controller, *object, seconds);
  }
  remove_state_file(context.controller, instance_state(name));
  write_out(dump);
}

}  // namespace ctlsim
