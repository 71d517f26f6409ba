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

// The size the controller's stats_dump_size file asks of a dump over every
// object: bytes, or with k, m or g for 1024s; false without a valid file.
bool dump_size(const Controller& controller, unsigned long long* bytes) {
  std::string text;
  if (!controller.read("stats_dump_size", &text)) return false;
  Words words = split_words(text);
  if (words.size() != 1) return false;
  const std::string& word = words[0];
  size_t digits = word.find_first_not_of("0123456789");
  if (digits == 0) return false;
  unsigned long long value = strtoull(word.substr(0, digits).c_str(), nullptr, 10);
  std::string unit = digits == std::string::npos ? "" : word.substr(digits);
  if (unit == "k" || unit == "K") value <<= 10;
  else if (unit == "m" || unit == "M") value <<= 20;
  else if (unit == "g" || unit == "G") value <<= 30;
  else if (!unit.empty()) return false;
  *bytes = value;
  return true;
}

// A dump of every object of the given size, object by object as a
// controller prints it: whole lines up to the one that reaches the size,
// each object's instances repeated under the names NAME_2, NAME_3 ... as
// often as it takes. Written in pieces, so the simulator's memory stays
// small at any size.
void write_sized_dump(const Controller& controller, const std::vector<const StatsObject*>& objects,
                      double seconds, std::string text, unsigned long long size) {
  constexpr size_t kPiece = 1 << 20;
  unsigned long long one_round = 0;
  for (const StatsObject* object : objects) one_round += dump_lines(controller, *object, seconds).size();
  if (one_round == 0 || size == 0) return;
  unsigned long long written = 0;
  long first_round = 1;
  for (;;) {
    unsigned long long short_of = size > written + text.size() ? size - written - text.size() : 1;
    long rounds = static_cast<long>((short_of + one_round - 1) / one_round);
    for (const StatsObject* object : objects) {
      for (long round = first_round; round < first_round + rounds; ++round) {
        std::string suffix = round == 1 ? "" : "_" + std::to_string(round);
        text += dump_lines(controller, *object, seconds, suffix);
        if (written + text.size() >= size) {
          size_t cut = text.find('\n', static_cast<size_t>(size - written) - 1);
          if (cut != std::string::npos) text.resize(cut + 1);
          write_out(text);
          return;
        }
        if (text.size() >= kPiece) {
          write_out(text);
          written += text.size();
          text.clear();
        }
      }
    }
    first_round += rounds;
  }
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
  unsigned long long size = 0;
  if (record["objects"].empty() && wanted.empty() && dump_size(context.controller, &size)) {
    remove_state_file(context.controller, instance_state(name));
    write_sized_dump(context.controller, counted, seconds, dump, size);
    return;
  }
  for (const StatsObject* object : counted) {
    bool shown = wanted.empty();
    for (const std::string& word : wanted) shown = shown || word == object->name;
    if (shown) dump += dump_lines(context.controller, *object, seconds);
  }
  remove_state_file(context.controller, instance_state(name));
  write_out(dump);
}

}  // namespace ctlsim
