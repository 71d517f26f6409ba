/*
 * Writes a report as JSON by hand, appending pieces to a Sink. report_json produces the whole
 * document, while series_json produces only the array of series; both hand each series to
 * one_series and differ in how its times are written. Text values pass through json_string, which
 * does the quoting and escaping, and each loop places its own commas, so a new field must bring
 * its own separator. The overloads without a Sink collect the same output in a string.
 */
#include "json_writer.h"

#include <cmath>

#include "json_text.h"
#include "stamp.h"

namespace orvex_view {
namespace {

std::string str(const std::string& s) { return json_string(s); }

// An absent time becomes a bare null, not a quoted one.
std::string opt_time(const std::optional<long long>& t) {
  return t ? json_string(iso_utc(*t)) : "null";
}

std::string string_array(const std::vector<std::string>& v) {
  std::string out = "[";
  // The comma precedes each element but the first, so an empty list gives "[]".
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + str(v[i]);
  return out + "]";
}

std::string notes(const NoteList& list) {
  // The count comes from its own field, not from the number of items, so the two are written side
  // by side and need not agree.
  std::string out = "{\"count\":" + std::to_string(list.count) + ",\"items\":[";
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    const CommandNote& n = list.items[i];
    // The comma has a statement of its own because the next piece starts with a literal, and two
    // literals cannot be joined with +.
    out += (i ? "," : "");
    out += "{\"target\":" + str(n.target) + ",\"command\":" + str(n.command) + ",\"detail\":" +
           str(n.detail) + "}";
  }
  return out + "]}";
}

// Writes columns, times and values as three parallel arrays: the row at index r belongs to the
// time at index r, and a value's place in its row names its column. Lengths are written as held;
// nothing here pads or checks them.
void one_series(Sink& out, const Series& s, bool iso_times) {
  out += "{\"id\":" + str(s.id) + ",\"target\":" + str(s.target) + ",\"source\":" + str(s.source) +
         ",\"instance\":" + str(s.instance) + ",\"columns\":[";
  for (std::size_t i = 0; i < s.columns.size(); ++i) {
    out += (i ? "," : "");
    out += "{\"name\":" + str(s.columns[i].name) + ",\"group\":" + str(s.columns[i].group) + "}";
  }
  out += "],\"times\":[";
  for (std::size_t i = 0; i < s.times.size(); ++i) {
    out += (i ? "," : "");
    // The ISO form is cut to whole seconds, the numeric form keeps the fraction. floor rounds down
    // before the cast, which alone would round towards zero: -0.5 becomes -1, not 0.
    out += iso_times ? json_string(iso_utc(static_cast<long long>(std::floor(s.times[i])))) : json_number(s.times[i]);
  }
  out += "],\"values\":[";
  for (std::size_t r = 0; r < s.rows.size(); ++r) {
    out += (r ? ",[" : "[");
    // A NaN or infinite value is written as null, so it still takes up its place and the later
    // values stay under their columns.
    for (std::size_t c = 0; c < s.rows[r].size(); ++c) out += (c ? "," : "") + json_number(s.rows[r][c]);
    out += "]";
  }
  out += "]}";
}

}  // namespace

void series_json(Sink& out, const Report& report) {
  out += "[";
  for (std::size_t i = 0; i < report.series.size(); ++i) {
    if (i) out += ",\n";
    // Passing false keeps the times as plain numbers.
    one_series(out, report.series[i], false);
  }
  out += "]";
}

void report_json(Sink& out, const Report& r) {
  const RunInfo& run = r.run;
  out += "{\n\"run\":{";
  // The duration prefers the run's own total, then end minus start, so 100 and 160 give 60;
  // without both ends it is null. Optional values are tested for presence, so a total of 0 is
  // written as 0.
  out += "\"status\":" + str(run.status()) + ",\"verdict\":" + str(run.verdict()) +
         ",\"version\":" + str(run.version) + ",\"host\":" + str(run.host) +
         ",\"command_line\":" + str(run.command_line) + ",\"start\":" + opt_time(run.start) +
         ",\"end\":" + opt_time(run.end) + ",\"duration_seconds\":" +
         (run.total_running_seconds ? std::to_string(*run.total_running_seconds)
          : (run.start && run.end)  ? std::to_string(*run.end - *run.start)
                                    : std::string("null")) +
         ",\"iterations_requested\":" + std::to_string(run.iterations_requested) +
         ",\"iterations_seen\":" + std::to_string(run.iterations_seen) +
         ",\"interrupted\":" + (run.interrupted ? "true" : "false") +
         ",\"config_only\":" + (run.config_only ? "true" : "false") +
         ",\"pretend\":" + (run.pretend ? "true" : "false") + ",\"bytes\":" + std::to_string(run.bytes) +
         ",\"lines\":" + std::to_string(run.lines) + ",\"settings\":{";
  // The settings are name and value pairs, written as the members of one object in the order held.
  for (std::size_t i = 0; i < run.settings.size(); ++i) {
    out += (i ? "," : "") + str(run.settings[i].first) + ":" + str(run.settings[i].second);
  }
  // The first brace closes the settings, the second the run.
  out += "}},\n\"controllers\":[";
  for (std::size_t i = 0; i < r.controllers.size(); ++i) {
    const ControllerInfo& c = r.controllers[i];
    out += (i ? "," : "");
    out += "{\"name\":" + str(c.name) + ",\"release\":" + str(c.release) + ",\"services\":" +
           string_array(c.services) + ",\"stats_mode\":" + str(c.stats_mode) + ",\"tanvels\":" +
           string_array(c.tanvels) + ",\"interfaces\":" + string_array(c.interfaces) + "}";
  }
  out += "],\n\"problems\":{\"failed\":" + notes(r.problems.failed) + ",\"excluded\":" +
         notes(r.problems.excluded) + ",\"timed_out\":" + notes(r.problems.timed_out) +
         ",\"long_running\":" + notes(r.problems.long_running) + ",\"workers_ended\":" +
         notes(r.problems.workers_ended) + "},\n\"not_plotted\":[";
  for (std::size_t i = 0; i < r.not_plotted.size(); ++i) {
    const NotPlotted& n = r.not_plotted[i];
    out += (i ? "," : "");
    out += "{\"target\":" + str(n.target) + ",\"file\":" + str(n.file) + ",\"iteration\":" +
           std::to_string(n.iteration) + ",\"line\":" + std::to_string(n.line) + ",\"reason\":" +
           str(n.reason) + "}";
  }
  out += "],\n\"changes\":[";
  for (std::size_t i = 0; i < r.changes.size(); ++i) {
    const Change& c = r.changes[i];
    out += (i ? "," : "");
    // The removed and added counts are fields of their own, not the lengths of the lists after
    // them.
    out += "{\"target\":" + str(c.target) + ",\"command\":" + str(c.command) + ",\"iteration\":" +
           std::to_string(c.iteration) + ",\"removed_count\":" + std::to_string(c.removed_count) +
           ",\"added_count\":" + std::to_string(c.added_count) + ",\"removed\":" + string_array(c.removed) +
           ",\"added\":" + string_array(c.added) + "}";
  }
  out += "],\n\"sections_dropped\":" + std::to_string(r.sections_dropped) + ",\n\"sections\":[";
  for (std::size_t i = 0; i < r.sections.size(); ++i) {
    const Section& s = r.sections[i];
    out += (i ? ",\n" : "\n");
    // A negative exe_seconds stands for no value: -1 is written as null, while 0 stays 0.
    out += "{\"phase\":" + str(phase_name(s.phase)) + ",\"kind\":" + str(s.kind) + ",\"target\":" +
           str(s.target) + ",\"label\":" + str(s.label) + ",\"command\":" + str(s.command) +
           ",\"iteration\":" + std::to_string(s.iteration) + ",\"line\":" + std::to_string(s.line) +
           ",\"exe_seconds\":" + (s.exe_seconds < 0 ? std::string("null") : std::to_string(s.exe_seconds)) + "}";
  }
  out += "],\n\"series\":[";
  for (std::size_t i = 0; i < r.series.size(); ++i) {
    out += (i ? ",\n" : "\n");
    // Passing true gives ISO times here, unlike series_json.
    one_series(out, r.series[i], true);
  }
  out += "]\n}\n";
}

std::string series_json(const Report& report) {
  std::string text;
  // The sink writes into text, which is declared first so that it outlives the sink.
  Sink out(&text);
  series_json(out, report);
  return text;
}

std::string report_json(const Report& report) {
  std::string text;
  Sink out(&text);
  report_json(out, report);
  return text;
}

}  // namespace orvex_view
