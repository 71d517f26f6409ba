/*
 * Turns a report, fed in order one line at a time, into a Report by tracking which part of it the
 * current line belongs to. line() sends banners to on_banner(), which closes the open section and
 * may open the next; other lines go to the error log, the preamble or the section reader,
 * depending on the flags the last banner set. A typed sampler file is buffered until its section
 * closes, and finish_sampler() then turns it into timed series. finish() must come last: it closes
 * the final section, fills in what is known only at the end and moves the Report out.
 */
#include "collector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "line_reader.h"
#include "sampler_files.h"
#include "stamp.h"
#include "table_parser.h"
#include "text.h"

namespace orvex_view {
namespace {

// "KEY,   default,    "value"" of the settings summary.
bool setting_line(std::string_view line, std::string* key, std::string* value) {
  // For `ITERATIONS, default, "3"` the key is ITERATIONS; the word default and its comma are
  // dropped, then the quotes, which leaves 3. A key with a lower-case letter or a digit is
  // refused, so ordinary prose with a comma is not taken for a setting.
  std::size_t comma = line.find(',');
  if (comma == std::string_view::npos || comma == 0) return false;
  std::string_view k = line.substr(0, comma);
  for (char c : k) {
    if (!(c >= 'A' && c <= 'Z') && c != '_' && c != ' ') return false;
  }
  std::string_view rest = trim(line.substr(comma + 1));
  if (starts_with(rest, "default,") || starts_with(rest, "set,")) {
    rest = trim(rest.substr(rest.find(',') + 1));
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
  }
  *key = std::string(trim(k));
  *value = std::string(rest);
  return true;
}

}  // namespace

// report_ is declared ahead of changes_ and config_ in the class, so it already exists when they
// are given pointers into it. Keep that order.
Collector::Collector(FigureSpool* spool) : spool_(spool), changes_(&report_), config_(&report_.configs) {}
Collector::~Collector() = default;

// Finds the controller by its exact name or adds it, so calling this only to register a name is
// fine. Use the reference before the next call, since adding an entry may move the others.
ControllerInfo& Collector::controller(const std::string& name) {
  for (ControllerInfo& c : report_.controllers) {
    if (c.name == name) return c;
  }
  report_.controllers.push_back({});
  report_.controllers.back().name = name;
  return report_.controllers.back();
}

// Widens the run's time span to include t. Stamps may therefore arrive in any order.
void Collector::note_time(long long t) {
  if (!report_.run.start || t < *report_.run.start) report_.run.start = t;
  if (!report_.run.end || t > *report_.run.end) report_.run.end = t;
}

void Collector::line(std::string_view l, long long number, bool cut) {
  line_no_ = number;
  // The head of a cut line is no row a sampler wrote.
  if (cut && in_sampler_ && !in_error_log_) {
    ++sampler_cut_lines_;
    return;
  }
  // Banners are tested before the state flags, because a banner is what ends a section or the
  // error log. A line that starts with "=" but is no banner goes on as ordinary text.
  if (!l.empty() && l[0] == '=') {
    Banner b = parse_banner(l);
    if (b.kind != BannerKind::kNone) {
      on_banner(b, l);
      return;
    }
  }
  if (!seen_banner_ && !report_.run.recognised && !is_text(l)) ++report_.run.non_text_lines;
  // The host monitor writes these into the report wherever it is.
  if (!l.empty() && (l[0] == 'P' || l[0] == '"') && counter_failures_.line(l, &report_.problems, report_.run.host)) {
    return;
  }
  // The prefix is 13 characters long, and at most 20 characters after it are read as the number.
  // Inside a section the line also goes to the change tracker, as it is part of the command's
  // output.
  if (l.size() > 13 && l[0] == 'O' && starts_with(l, "ORVEX_EPOCH: ")) {
    note_time(std::atoll(std::string(l.substr(13, 20)).c_str()));
    if (in_section_) changes_.line(l);
    return;
  }
  if (in_error_log_) {
    error_log_->line(l);
    return;
  }
  if (after_statistics_) {
    if (starts_with(trim(l), "Total Running Time: ")) {
      report_.run.total_running_seconds = std::atoll(std::string(trim(l).substr(20)).c_str());
    }
    return;
  }
  if (in_section_) {
    on_section_line(l);
    return;
  }
  on_preamble(l);
}

// Each state that reads section lines has to be listed here. A new reader in on_section_line()
// needs its own condition, or its lines may be passed over before they reach it.
bool Collector::wants_body() const {
  return !in_section_ || in_sampler_ || changes_.active() || in_license_ || in_vif_status_ || expect_date_ ||
         counter_failures_.pending() || config_.active();
}

void Collector::on_preamble(std::string_view l) {
  RunInfo& run = report_.run;
  if (l.empty()) return;
  if (l[0] == '*' && contains(l, " Orvex v")) {
    // The marker " Orvex v" is 8 characters long, so `* Orvex v3.1 *` gives 3.1.
    std::string_view v = l.substr(l.find(" Orvex v") + 8);
    run.version = std::string(v.substr(0, v.find(' ')));
    run.recognised = true;
    return;
  }
  if (starts_with(l, "FILEROS,")) {
    std::vector<std::string_view> f = tab_fields(l);
    if (f.size() >= 3) {
      std::string name(trim(f[1]));
      if (!name.empty() && name.back() == ',') name.pop_back();
      controller(name).release = std::string(trim(f[2]));
    }
    run.recognised = true;
    return;
  }
  // Pretend runs print commands instead of running them.
  if (starts_with(l, "Filer: ") || starts_with(l, "Host: ") || starts_with(l, "Sleep: ")) {
    ++run.pretend_lines;
    return;
  }
  // Lines outside a section also arrive here after the first banner, for example after a phase
  // banner. Settings are taken only before it, so later text shaped like a setting cannot replace
  // them.
  if (seen_banner_) return;
  std::string key, value;
  if (!setting_line(l, &key, &value)) return;
  // A repeated key is kept each time in the list, while the fields below hold its last value.
  run.settings.emplace_back(key, value);
  run.recognised = true;
  if (key == "SOURCE_HOST_NAME") run.host = value;
  if (key == "COMMAND_LINE") run.command_line = value;
  if (key == "ITERATIONS") run.iterations_requested = std::atoi(value.c_str());
  if (key == "SAMPLE_INTERVAL") run.sample_interval = std::atoi(value.c_str());
  if (key == "CONFIG_ONLY") run.config_only = value == "TRUE";
  if (key == "PRETEND") run.pretend = value == "TRUE";
}

void Collector::on_banner(const Banner& b, std::string_view) {
  seen_banner_ = true;
  report_.run.recognised = true;
  // This must run before open_section(), because finish_sampler() still reads section_ and the
  // sampler fields of the section that is ending.
  close_section();
  in_error_log_ = false;
  switch (b.kind) {
    case BannerKind::kCommand:
      open_section(b);
      break;
    case BannerKind::kErrorLog:
      report_.run.error_log_seen = true;
      // The reader is made at the first error-log banner, when the host name from the settings is
      // already known. A later error-log banner goes on with the same reader.
      if (!error_log_) error_log_ = std::make_unique<ErrorLogReader>(&report_.problems, report_.run.host);
      in_error_log_ = true;
      break;
    case BannerKind::kBeginIteration:
      iteration_ = std::max(1, b.iteration);
      if (std::optional<long long> t = parse_gmt_stamp(b.text)) note_time(*t);
      break;
    case BannerKind::kEndIteration:
      if (std::optional<long long> t = parse_gmt_stamp(b.text)) note_time(*t);
      break;
    case BannerKind::kStatistics:
      report_.run.statistics_seen = true;
      after_statistics_ = true;
      break;
    case BannerKind::kBeginPhase:
      // Called only to register the controller. The host itself and targets that carry a tanvel
      // are left out.
      if (b.target != report_.run.host && controller_of(b.target) == b.target) controller(b.target);
      break;
    case BannerKind::kEndPhase:
    case BannerKind::kNone:
      break;
  }
  report_.run.iterations_seen = std::max(report_.run.iterations_seen, iteration_);
}

void Collector::open_section(const Banner& b) {
  Section s;
  s.kind = b.kind_word;
  s.target = b.target;
  s.phase = b.phase;
  s.label = b.label;
  s.command = b.text;
  // Reports made with a temp folder whose path has a blank quote the path:
  // type "...\c1\sysstat.out". Read as the unquoted form.
  if (starts_with(s.command, "type \"") && s.command.size() > 7 && s.command.back() == '"' &&
      s.command.find('"', 6) == s.command.size() - 1) {
    s.command = "type " + s.command.substr(6, s.command.size() - 7);
  }
  s.iteration = iteration_;
  s.line = line_no_;
  // section_ keeps its own copy because s is moved into the index below, or dropped when the index
  // is full. Everything that handles the section's lines uses section_.
  section_ = s;
  in_section_ = true;
  expect_date_ = s.command == "date";
  in_license_ = s.command == "license" && s.phase == Phase::kPrestats;
  in_vif_status_ = s.command == "vif status" && controller_of(s.target) == s.target;

  std::string tanvel;
  std::string name = controller_of(s.target, &tanvel);
  if (!tanvel.empty()) {
    std::vector<std::string>& t = controller(name).tanvels;
    if (std::find(t.begin(), t.end(), tanvel) == t.end()) t.push_back(tanvel);
  }

  // "type ...\<target>\<file>": a worker's file typed in the poststats phase;
  // a Linux host's report writes "type .../<target>/<file>".
  std::size_t dots = s.command.find("...\\");
  // For `type ...\filer1\sysstat.out` the dots are at 5, so the path starts at 9 as
  // `filer1\sysstat.out`. Its last slash divides the folder filer1 from the file sysstat.out.
  if (dots == std::string::npos) dots = s.command.find(".../");
  if (s.phase == Phase::kPoststats && starts_with(s.command, "type ") && dots != std::string::npos) {
    std::string path = s.command.substr(dots + 4);
    std::size_t slash = path.find_last_of("\\/");
    in_sampler_ = true;
    sampler_over_ = false;
    sampler_cut_lines_ = 0;
    // The section names the controller; its folder may spell the name
    // otherwise (an IPv6 address's ':' as '_').
    if (!name.empty()) {
      sampler_target_ = name;
    } else {
      sampler_target_ = slash == std::string::npos ? s.target : path.substr(0, slash);
    }
    sampler_file_ = slash == std::string::npos ? path : path.substr(slash + 1);
    // These buffers are reused for each sampler file. Left uncleared, the previous file's rows and
    // Begin stamps would be counted in this one.
    sampler_lines_.clear();
    sampler_stamps_.clear();
    sampler_legend_.clear();
    if (starts_with(sampler_file_, "vifstat_") && ends_with(sampler_file_, ".out")) {
      // The 12 is the 8 characters of "vifstat_" plus the 4 of ".out": `vifstat_vif1.out` has 16,
      // which leaves the 4 of vif1.
      std::string vif = sampler_file_.substr(8, sampler_file_.size() - 12);
      std::vector<std::string>& v = controller(sampler_target_).interfaces;
      if (std::find(v.begin(), v.end(), vif) == v.end()) v.push_back(vif);
    }
  } else {
    changes_.begin(s);
    if (keep_config_) config_.begin(s, report_.run.host);
  }

  // The cap limits only the index. A section beyond it is counted as dropped, but its lines are
  // still read.
  if (report_.sections.size() < Report::kMaxSections) {
    report_.sections.push_back(std::move(s));
  } else {
    ++report_.sections_dropped;
  }
}

void Collector::on_section_line(std::string_view l) {
  if (l.size() > 13 && l[0] == 'E' && starts_with(l, "EXE-TIME of: ")) {
    // The last " : " is used because the command before it may contain one too. The line numbers
    // are compared because, once the index is full, its last entry is an earlier section, which
    // must not get this one's time.
    std::size_t colon = l.rfind(" : ");
    if (colon != std::string_view::npos && !report_.sections.empty() &&
        report_.sections.back().line == section_.line) {
      report_.sections.back().exe_seconds = std::atoi(std::string(l.substr(colon + 3)).c_str());
    }
    return;
  }
  // Only the first line of the date output is tried as a stamp, and it still goes on to the change
  // tracker below.
  if (expect_date_) {
    if (std::optional<long long> t = parse_gmt_stamp(l)) note_time(*t);
    expect_date_ = false;
  }
  if (in_sampler_) {
    if (sampler_over_) return;
    if (starts_with(l, "Begin: ")) {
      if (std::optional<long long> t = parse_gmt_stamp(l.substr(7))) sampler_stamps_.push_back(*t);
      return;
    }
    std::string heading, path;
    // A legend line is also kept among the file's lines; the map serves drop_failed_counters()
    // later, which needs the counter path behind a heading.
    if (counter_legend_line(l, &heading, &path)) sampler_legend_[heading] = path;
    // Tested before the line is added, so the buffer never exceeds either limit. An oversized file
    // is given up as a whole: its lines are freed, the rest is ignored and finish_sampler()
    // records why.
    if (sampler_lines_.size() >= kMaxSamplerLines || sampler_lines_.bytes() + l.size() > kMaxSamplerBytes) {
      sampler_over_ = true;
      sampler_lines_.clear();
      return;
    }
    sampler_lines_.add(l);
    return;
  }
  changes_.line(l);
  config_.line(l);
  // "vif1: 2 links, transmit ..., VIF Type 'multi_mode' ..." names an interface.
  if (in_vif_status_ && contains(l, "VIF Type") && !starts_with(l, "default:")) {
    std::size_t colon = l.find(':');
    std::string vif(trim(l.substr(0, colon)));
    std::vector<std::string>& v = controller(section_.target).interfaces;
    if (colon != std::string_view::npos && !vif.empty() && std::find(v.begin(), v.end(), vif) == v.end()) {
      v.push_back(vif);
    }
  }
  if (in_license_) {
    std::string_view t = trim(l);
    // A line containing "not" adds no service; from the others the first word is kept, once per
    // controller.
    if (!t.empty() && !contains(t, "not")) {
      std::string service(t.substr(0, t.find(' ')));
      ControllerInfo& c = controller(controller_of(section_.target));
      if (std::find(c.services.begin(), c.services.end(), service) == c.services.end()) {
        c.services.push_back(service);
      }
    }
  }
}

// Does nothing when no section is open, so each banner and finish() may call it without checking
// first.
void Collector::close_section() {
  if (!in_section_) return;
  in_section_ = false;
  if (in_sampler_) {
    finish_sampler();
    in_sampler_ = false;
  } else {
    changes_.end();
    config_.end();
  }
}

// Every early return records one NotPlotted entry with its reason, so a sampler file that yields
// no series still shows up in the Report.
void Collector::finish_sampler() {
  const SamplerFile& kind = sampler_file(sampler_file_);
  NotPlotted np{sampler_target_, sampler_file_, section_.iteration, section_.line, ""};
  if (!kind.table) {
    np.reason = kind.reason;
    report_.not_plotted.push_back(np);
    return;
  }
  if (sampler_over_) {
    np.reason = "more than " + std::to_string(kMaxSamplerLines) + " lines or " + std::to_string(kMaxSamplerBytes) +
                " bytes";
    report_.not_plotted.push_back(np);
    return;
  }
  // A file's output is followed by an empty line before its EXE-TIME line.
  while (!sampler_lines_.empty() && trim(sampler_lines_.back()).empty()) sampler_lines_.pop_back();
  TableSet set = parse_sampler_output(sampler_lines_.views());
  // Noted before columns are dropped, to tell a file whose counters all failed from one in which
  // the parser found no table and gave its own problem.
  const bool had_tables = !set.tables.empty();
  std::vector<NotPlotted> dropped;
  drop_failed_counters(&set, sampler_legend_, counter_failures_, np, &dropped);
  report_.not_plotted.insert(report_.not_plotted.end(), dropped.begin(), dropped.end());
  if (had_tables && set.tables.empty()) set.problem = "no column's counter could be added";
  if (set.tables.empty()) {
    np.reason = set.problem;
    report_.not_plotted.push_back(np);
    return;
  }
  if (sampler_stamps_.empty()) {
    np.reason = "no Begin stamp: no time for its rows";
    report_.not_plotted.push_back(np);
    return;
  }
  const double begin = static_cast<double>(sampler_stamps_.front());
  const bool closed = sampler_stamps_.size() >= 2;
  const double stop = static_cast<double>(sampler_stamps_.back());
  for (InstanceTable& t : set.tables) {
    double interval = 1;
    switch (kind.interval) {
      case Interval::kSetting:
        interval = report_.run.sample_interval > 0 ? report_.run.sample_interval : 1;
        break;
      case Interval::kOneSecond:
      case Interval::kRowOffsets:
        interval = 1;
        break;
      case Interval::kDerived:
        // With Begin stamps at 1000 and 1060 and 12 rows the interval is 5 seconds, which puts the
        // first row at 1005 and the last at 1060. Without a second, later stamp it stays at 1, and
        // it never falls below 1.
        if (closed && stop > begin && !t.rows.empty()) {
          interval = std::max(1.0, (stop - begin) / static_cast<double>(t.rows.size()));
        }
        break;
    }
    // The same file of a later iteration finds its series by this key and appends to it. When the
    // column names differ, a new series is made and takes over the key, so the iterations after
    // that are compared with the newer one.
    std::string key = sampler_target_ + '\n' + sampler_file_ + '\n' + t.instance;
    auto it = series_index_.find(key);
    Series* s = nullptr;
    if (it != series_index_.end()) {
      Series& old = report_.series[it->second];
      bool same = old.columns.size() == t.columns.size();
      for (std::size_t i = 0; same && i < t.columns.size(); ++i) same = old.columns[i].name == t.columns[i].name;
      if (same) s = &old;
    }
    if (!s) {
      Series fresh;
      fresh.rows = Rows(spool_);
      fresh.target = sampler_target_;
      fresh.source = sampler_file_;
      fresh.instance = t.instance;
      fresh.columns = t.columns;
      std::string base = file_safe(sampler_target_ + "_" + sampler_file_.substr(0, sampler_file_.rfind('.')) +
                                   (t.instance.empty() ? "" : "_" + t.instance));
      // Told apart as Windows tells file names apart: whatever the case.
      std::string id = base;
      // The first series keeps the plain id, such as filer1_sysstat; the next with the same base
      // gets filer1_sysstat_2.
      for (int n = 2; series_ids_.count(lower(id)); ++n) id = base + "_" + std::to_string(n);
      series_ids_.insert(lower(id));
      fresh.id = id;
      series_index_[key] = report_.series.size();
      report_.series.push_back(std::move(fresh));
      s = &report_.series.back();
    }
    if (!t.summary.empty()) s->summary = std::move(t.summary);
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      // A row's own offset wins over the interval. times, iterations and rows grow together, one
      // entry each per row, because finish() reorders all three by a common index.
      double at = t.offsets[r] ? begin + *t.offsets[r] : begin + interval * static_cast<double>(r + 1);
      s->times.push_back(at);
      s->iterations.push_back(section_.iteration);
      s->rows.push_back(t.rows[r]);
    }
  }
  // Unlike the returns above, this entry and the next one accompany series that were stored: they
  // tell what is absent from them.
  if (set.skipped_rows > 0) {
    np.reason = std::to_string(set.skipped_rows) + " rows did not fit the header and were left out";
    report_.not_plotted.push_back(np);
  }
  if (sampler_cut_lines_ > 0) {
    const bool one = sampler_cut_lines_ == 1;
    np.reason = std::to_string(sampler_cut_lines_) + (one ? " line" : " lines") + " longer than " +
                std::to_string(LineReader::kMaxLine) + (one ? " bytes was" : " bytes were") + " left out";
    report_.not_plotted.push_back(np);
  }
}

Report Collector::finish(long long bytes, long long lines, bool read_error) {
  // The report's last section has no banner after it, so its sampler file becomes a series only
  // here, before the sorting below.
  close_section();
  if (error_log_) {
    error_log_->finish();
    report_.run.interrupted = error_log_->interrupted();
    report_.run.fatal_end = error_log_->fatal_end();
    if (error_log_->last_stamp()) note_time(*error_log_->last_stamp());
    for (const auto& [name, mode] : error_log_->stats_modes()) controller(name).stats_mode = mode;
  }
  // Runs after the error log's modes are set and fills only empty ones, so a mode found in the log
  // is kept.
  for (const Section& s : report_.sections) {
    if (s.phase == Phase::kPoststats && starts_with(s.command, "stats stop -I ")) {
      ControllerInfo& c = controller(controller_of(s.target));
      if (c.stats_mode.empty()) c.stats_mode = "all objects";
    }
  }
  report_.run.bytes = bytes;
  report_.run.lines = lines;
  report_.run.read_error = read_error;
  if (report_.run.pretend_lines > 0 && report_.run.settings.empty()) report_.run.pretend = true;
  // Every sampler's rows in time order, also across iterations.
  for (Series& s : report_.series) {
    if (std::is_sorted(s.times.begin(), s.times.end())) continue;
    std::vector<std::size_t> order(s.times.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts positions instead of rows: times 5, 3, 4 give the order 1, 2, 0, which is then applied
    // to all three lists. The sort is stable, so rows with equal times stay in the order they were
    // read.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return s.times[a] < s.times[b]; });
    std::vector<double> times;
    std::vector<int> iterations;
    Rows rows(s.rows.spool());
    for (std::size_t i : order) {
      times.push_back(s.times[i]);
      iterations.push_back(s.iterations[i]);
      rows.append(s.rows[i]);
    }
    s.times = std::move(times);
    s.iterations = std::move(iterations);
    s.rows = std::move(rows);
  }
  // The Report is moved out, so the collector must not be used after this.
  return std::move(report_);
}

}  // namespace orvex_view
