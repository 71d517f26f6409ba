#include "catalogue/stats_instances.h"

#include <cstring>

#include "catalogue/stats_dump_reformatter.h"
#include "core/output.h"
#include "core/shell_dialect.h"
#include "core/time_stamps.h"
#include "exec/command_forms.h"
#include "exec/command_lines.h"
#include "exec/controller_names.h"
#include "exec/long_commands.h"
#include "exec/process_runner.h"
#include "exec/working_files.h"
#include "orvex/limits.h"
#include "orvex/process_state.h"

namespace orvex {

namespace {

constexpr char kStartMarker[] = "stats start -I ";
constexpr char kStopMarker[] = "stats stop -I ";

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The instance name behind a marker: at most 31 characters, up to the first
// white space.
std::string instance_after(const std::string& line, std::size_t marker, std::size_t marker_size) {
  // The marker was found in the line, so this position is at most the line's size and substr
  // cannot throw. A line ending right after the marker gives an empty name, as does a second space
  // before the name.
  std::string name = line.substr(marker + marker_size, limits::kStatsInstanceTracked);
  std::size_t length = 0;
  while (length < name.size() && !is_white_space(name[length])) ++length;
  name.resize(length);
  return name;
}

// Entries are searched in the order they were noted, so a name started twice yields its earlier
// start.
const StatsInstance* first_noted(const ControllerRecord* controller, const std::string& name) {
  if (controller == nullptr) return nullptr;
  for (const StatsInstance& entry : controller->stats_instances) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

MaybeEnd start_main_instance(const CommandSink& sink, ControllerRecord& controller) {
  long long now = current_time();
  controller.stats_instance_name = format("orvex_stats_%lld", now);
  controller.stats_start_time = now;
  return run_end_after(
      run_controller_command(sink, controller, kStartMarker + controller.stats_instance_name));
}

MaybeEnd stop_main_instance(const CommandSink& sink, ControllerRecord& controller) {
  const std::string command = kStopMarker + controller.stats_instance_name;
  // Pretend mode never reaches a controller: the stop is echoed like the
  // start was, and there is no dump to reformat.
  if (settings().pretend) return run_end_after(run_controller_command(sink, controller, command));

  const std::string dump = stats_dump_path(controller);
  long long before = current_time();
  // A stop ended at its limit leaves what had come of the dump, and that is
  // reformatted as a whole one would be.
  const RunOutcome stopped =
      shell_within(sink, stats_stop_line(controller, controller.stats_instance_name, dump),
                   CommandLimit::growing_copy, &controller);
  if (MaybeEnd end = run_end_after(stopped)) return end;
  controller.stats_stop_time = current_time();
  controller.stats_stop_stamp = gmt_stamp(sink);
  note_command_seconds(sink, command, controller.name, controller.stats_stop_time - before);
  if (MaybeEnd end = reformat_stats_dump(sink, controller)) return end;
  // A stop ended at its limit is counted among the timed-out commands; a
  // whole one leaves a dump of whole lines.
  add_temp_file(dump, stopped == RunOutcome::timed_out_killed ? FileEnd::unchecked
                                                               : FileEnd::line_end);
  return std::nullopt;
}

}  // namespace

void note_stats_command(const CommandSink& sink, const ControllerRecord* controller,
                        const std::string& command_line) {
  std::size_t at = command_line.find(kStartMarker);
  if (at != std::string::npos) {
    std::string name = instance_after(command_line, at, std::strlen(kStartMarker));
    long long now = current_time();
    if (controller != nullptr) controller->stats_instances.push_back({name, now});
    report(sink, "TIME: " + gmt_stamp(sink) + "\n");
  }
  at = command_line.find(kStopMarker);
  if (at != std::string::npos) {
    long long now = current_time();
    std::string name = instance_after(command_line, at, std::strlen(kStopMarker));
    report(sink, "TIME: " + gmt_stamp(sink) + "\n");
    if (const StatsInstance* entry = first_noted(controller, name)) {
      long long elapsed = now - entry->start_time;
      report(sink, format("TIME_DELTA: %lld:%lld (%llds)\n", elapsed / 60, elapsed % 60, elapsed));
    }
  }
}

MaybeEnd stats_action(const CommandSink& sink, StatsAction action, ControllerRecord& controller) {
  switch (action) {
    case StatsAction::start:
      return start_main_instance(sink, controller);
    case StatsAction::stop:
      return stop_main_instance(sink, controller);
    default:
      progress(sink, format("ERROR: Illegal stats action: %d", static_cast<int>(action)));
      return std::nullopt;
  }
}

std::string stats_dump_path(const ControllerRecord& controller) {
  return process_state().temp_dir + controller_folder_name(controller.name) +
         dialect().separator() + "stats.out";
}

}  // namespace orvex
