#include "metrics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "sampler_files.h"
#include "stamp.h"
#include "text.h"

namespace orvex_view {
namespace {

// Lower-case letters, digits and single "_" between words.
std::string name_part(const std::string& text) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u < 0x80) {
      out += static_cast<char>(std::tolower(u));
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

// Unit words as the figures are printed: values are never scaled, so an
// export reads figure for figure as the report and its CSV files.
struct UnitWord {
  const char* printed;
  const char* word;
};
const UnitWord kUnitWords[] = {
    {"%", "percent"},   {"ms", "milliseconds"}, {"us", "microseconds"}, {"s", "seconds"},
    {"b", "bytes"},     {"kb", "kilobytes"},    {"k", "kilobytes"},     {"mb", "megabytes"},
    {"gb", "gigabytes"}, {"min", "minutes"},
};
const UnitWord kPerWords[] = {{"s", "second"}, {"sec", "second"}, {"min", "minute"}, {"h", "hour"}};

// The word of a printed unit, or empty when it is none the table knows.
std::string unit_word(const std::string& printed, const UnitWord* table, std::size_t n) {
  const std::string l = lower(printed);
  for (std::size_t i = 0; i < n; ++i) {
    if (l == table[i].printed) return table[i].word;
  }
  return "";
}

// A unit group as the unit of the name and what of it belongs to the name
// itself: "ops/s" is "per_second" of ops; "age" (a second header row) is
// no unit at all.
struct UnitParts {
  std::string unit;
  std::string name_word;
};

UnitParts unit_parts(const std::string& group) {
  const std::size_t slash = group.find('/');
  if (slash == std::string::npos) return {unit_word(group, kUnitWords, std::size(kUnitWords)), ""};
  const std::string num_text = group.substr(0, slash);
  const std::string per_text = group.substr(slash + 1);
  std::string per = unit_word(per_text, kPerWords, std::size(kPerWords));
  if (per.empty()) per = name_part(per_text);
  if (per.empty()) return {"", ""};
  const std::string num = unit_word(num_text, kUnitWords, std::size(kUnitWords));
  if (!num.empty()) return {num + "_per_" + per, ""};
  return {"per_" + per, name_part(num_text)};
}

// Sample names an OpenMetrics reader takes for part of another type.
bool reserved_suffix(const std::string& name) {
  for (const char* s : {"_total", "_count", "_sum", "_bucket", "_created", "_info", "_gcount", "_gsum"}) {
    if (ends_with(name, s)) return true;
  }
  return false;
}

// The sampler's own name, and the instance a per-instance file names
// ("vifstat_vif1.out": "vifstat" and "vif1").
std::pair<std::string, std::string> source_and_file_object(const std::string& source) {
  std::string stem = source.substr(0, source.rfind('.'));
  const SamplerFile& kind = sampler_file(source);
  const std::string prefix = kind.prefix;
  if (!prefix.empty() && prefix.back() == '_' && stem.size() > prefix.size() && starts_with(stem, prefix)) {
    return {prefix.substr(0, prefix.size() - 1), stem.substr(prefix.size())};
  }
  return {stem, ""};
}

std::string timestamp_text(long long ms) {
  std::string out = std::to_string(ms / 1000);
  long long frac = ms % 1000;
  if (ms < 0 && frac != 0) {
    // Floor division for stamps before 1970.
    out = std::to_string(ms / 1000 - 1);
    frac += 1000;
  }
  if (frac != 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03lld", frac);
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  return out;
}

struct Member {
  std::size_t report;
  std::size_t series;
  std::size_t column;
};

struct Entry {
  MetricFamily family;
  std::vector<Member> members;
};

std::optional<long long> first_sample_ms(const Report& r) {
  std::optional<double> first;
  for (const Series& s : r.series) {
    for (double t : s.times) {
      if (!first || t < *first) first = t;
    }
  }
  if (!first) return std::nullopt;
  return std::llround(*first * 1000);
}

std::optional<long long> run_start_ms(const Report& r) {
  if (r.run.start) return *r.run.start * 1000;
  return first_sample_ms(r);
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ',';
    out += w;
  }
  return out;
}

void add_label(Labels* labels, const char* name, const std::string& value) {
  if (!value.empty()) labels->push_back({name, value});
}

// Walks one series' column, a series per iteration. The collector keeps
// a series' rows in time order, so each iteration's rows are too.
void write_member(const Report& report, const Series& s, std::size_t column, const MetricFamily& family,
                  const std::function<void()>& announce, MetricsOutput& out, MetricsTotals* totals) {
  const std::string object = s.instance.empty() ? source_and_file_object(s.source).second : s.instance;
  // Runs of rows of one iteration; an iteration whose rows are not all
  // together still gives one series, its runs one after the other.
  std::vector<int> order;  // iterations as they first appear
  std::map<int, std::vector<std::pair<std::size_t, std::size_t>>> runs;
  for (std::size_t r = 0; r < s.rows.size();) {
    const int it = r < s.iterations.size() ? s.iterations[r] : 1;
    std::size_t end = r + 1;
    while (end < s.rows.size() && (end < s.iterations.size() ? s.iterations[end] : 1) == it) ++end;
    auto& list = runs[it];
    if (list.empty()) order.push_back(it);
    list.emplace_back(r, end);
    r = end;
  }
  for (int it : order) {
    bool begun = false;
    long long last = 0;
    for (const auto& [begin, end] : runs[it]) {
      for (std::size_t r = begin; r < end && !out.stopped(); ++r) {
        const double v = s.rows[r][column];
        if (!std::isfinite(v)) continue;
        const long long ms = std::llround(s.times[r] * 1000);
        if (begun && ms <= last) continue;
        if (!begun) {
          announce();
          Labels labels;
          add_label(&labels, "host", report.run.host);
          add_label(&labels, "controller", s.target);
          add_label(&labels, "object", object);
          labels.push_back({"iteration", std::to_string(it)});
          labels.push_back({"run", run_label(report)});
          out.series(family, labels);
          ++totals->series;
          begun = true;
        }
        out.point(ms, v);
        ++totals->points;
        last = ms;
      }
    }
  }
}

}  // namespace

std::string metric_timestamp(long long ms) { return timestamp_text(ms); }

std::string metric_unit(const std::string& group) { return unit_parts(group).unit; }

std::string metric_name(const std::string& source, const Column& column) {
  const UnitParts unit = unit_parts(column.group);
  std::string col = column.name;
  // "NFS ops/s" with the unit "ops/s": the unit is said once, at the end.
  if (!unit.unit.empty() && ends_with(lower(col), lower(column.group))) col.resize(col.size() - column.group.size());
  std::string part = name_part(col);
  if (!unit.name_word.empty() && part != unit.name_word && !ends_with(part, "_" + unit.name_word)) {
    part += part.empty() ? unit.name_word : "_" + unit.name_word;
  }
  if (part.empty()) part = "value";
  std::string name = "orvex_" + name_part(source_and_file_object(source).first) + "_" + part;
  if (!unit.unit.empty() && !ends_with(name, "_" + unit.unit)) name += "_" + unit.unit;
  if (unit.unit.empty() && reserved_suffix(name)) name += "_value";
  return name;
}

std::string run_label(const Report& report) {
  const std::optional<long long> start = run_start_ms(report);
  const std::string host = report.run.host.empty() ? "unknown" : report.run.host;
  return host + " " + (start ? iso_utc(*start / 1000) : std::string("unknown"));
}

MetricsTotals write_metrics(const std::vector<const Report*>& reports, MetricsOutput& out) {
  std::map<std::string, Entry> families;
  for (std::size_t ri = 0; ri < reports.size(); ++ri) {
    const Report& rep = *reports[ri];
    for (std::size_t si = 0; si < rep.series.size(); ++si) {
      const Series& s = rep.series[si];
      std::set<std::string> taken;
      for (std::size_t ci = 0; ci < s.columns.size(); ++ci) {
        const std::string base = metric_name(s.source, s.columns[ci]);
        // Two headings of one file that make one name stay two families.
        std::string name = base;
        for (int n = 2; taken.count(name); ++n) name = base + "_" + std::to_string(n);
        taken.insert(name);
        Entry& e = families[name];
        if (e.members.empty()) {
          e.family.name = name;
          e.family.help = s.columns[ci].name;
          e.family.unit = metric_unit(s.columns[ci].group);
          if (!e.family.unit.empty() && !ends_with(name, "_" + e.family.unit)) e.family.unit.clear();
        }
        e.members.push_back({ri, si, ci});
      }
    }
  }
  // What a series means beyond its numbers.
  Entry& run = families["orvex_run"];
  run.family = {"orvex_run", "The run: orvex version, command line, status and iterations", "", true};
  Entry& controller = families["orvex_controller"];
  controller.family = {"orvex_controller", "A controller: release, licensed services and stats mode", "", true};

  MetricsTotals totals;
  for (auto& [name, e] : families) {
    if (out.stopped()) break;
    bool announced = false;
    auto announce = [&] {
      if (announced) return;
      out.family(e.family);
      ++totals.families;
      announced = true;
    };
    if (e.family.info) {
      for (const Report* rep : reports) {
        const std::optional<long long> at = run_start_ms(*rep);
        if (!at || out.stopped()) continue;
        std::vector<Labels> each;
        if (name == "orvex_run") {
          Labels l;
          add_label(&l, "host", rep->run.host);
          l.push_back({"run", run_label(*rep)});
          add_label(&l, "version", rep->run.version);
          add_label(&l, "command_line", rep->run.command_line);
          l.push_back({"status", rep->run.status()});
          l.push_back({"iterations", std::to_string(rep->run.iterations_seen)});
          each.push_back(l);
        } else {
          for (const ControllerInfo& c : rep->controllers) {
            Labels l;
            add_label(&l, "host", rep->run.host);
            l.push_back({"run", run_label(*rep)});
            l.push_back({"controller", c.name});
            add_label(&l, "release", c.release);
            add_label(&l, "services", joined(c.services));
            add_label(&l, "stats_mode", c.stats_mode);
            each.push_back(l);
          }
        }
        for (const Labels& l : each) {
          if (out.stopped()) break;
          announce();
          out.series(e.family, l);
          ++totals.series;
          out.point(*at, 1);
          ++totals.points;
        }
      }
      continue;
    }
    for (const Member& m : e.members) {
      if (out.stopped()) break;
      const Report& rep = *reports[m.report];
      // A family is said only when it has a point to say.
      write_member(rep, rep.series[m.series], m.column, e.family, announce, out, &totals);
    }
  }
  return totals;
}

}  // namespace orvex_view
