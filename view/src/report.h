// What the viewer learns from one report: the run, its controllers, the
// sections index, the series, what could not be plotted, the commands that
// failed and what changed between the prestats and poststats phases.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "series.h"

namespace orvex_view {

enum class Phase { kNone, kPrestats, kPoststats };
const char* phase_name(Phase phase);

// One command section of the report, from its banner line.
struct Section {
  std::string kind;     // "CONFIG", "PERF"
  std::string target;   // "filer1", "filer1:[TL]:tv1", the host
  Phase phase = Phase::kNone;
  std::string label;    // the banner's label, "CONFIG filer1 PRESTATS"
  std::string command;  // as the banner shows it
  int iteration = 1;
  long long line = 0;   // of the banner, from 1
  int exe_seconds = -1; // from its EXE-TIME line, -1 when none
};

struct ControllerInfo {
  std::string name;
  std::string release;
  std::vector<std::string> services;  // licensed
  std::string stats_mode;             // "all objects", "selective" or ""
  std::vector<std::string> tanvels;
  std::vector<std::string> interfaces;
};

// A command named in the error log, with what went wrong.
struct CommandNote {
  std::string target;
  std::string command;
  std::string detail;
};

// A list that keeps its first entries and counts all of them.
struct NoteList {
  std::vector<CommandNote> items;
  long long count = 0;
  void add(CommandNote note);
  static constexpr std::size_t kKept = 500;
};

struct Problems {
  NoteList failed;       // wrote to standard error or could not start
  NoteList excluded;     // -E
  NoteList timed_out;    // ended after the command time-out
  NoteList long_running; // 60 seconds or more (the long-command report)
  NoteList workers_ended;
};

struct NotPlotted {
  std::string target;
  std::string file;
  int iteration = 1;
  long long line = 0;
  std::string reason;
};

// Lines of one command's output that differ between the phases.
struct Change {
  std::string target;
  std::string command;
  int iteration = 1;
  std::vector<std::string> removed;  // only before
  std::vector<std::string> added;    // only after
  long long removed_count = 0;
  long long added_count = 0;
};

// One configuration command's output, kept when two runs are compared.
struct ConfigOutput {
  std::string controller;
  std::string target;   // the controller, or one of its tanvels
  std::string command;
  std::vector<std::string> lines;
  bool over = false;    // too large to keep
};

struct RunInfo {
  std::string version;
  std::string host;
  std::string command_line;
  std::vector<std::pair<std::string, std::string>> settings;  // KEY, value
  std::optional<long long> start;
  std::optional<long long> end;
  std::optional<long long> total_running_seconds;
  int iterations_requested = 0;
  int iterations_seen = 0;
  int sample_interval = 0;
  bool config_only = false;
  bool pretend = false;
  bool interrupted = false;
  bool error_log_seen = false;
  std::string fatal_end;  // the fatal error the error log names, if any
  bool statistics_seen = false;
  bool recognised = false;  // anything of an orvex report was found
  long long pretend_lines = 0;
  long long bytes = 0;
  long long lines = 0;
  long long non_text_lines = 0;
  bool read_error = false;
  // Lines longer than the reader's cap, kept only up to it.
  long long lines_cut = 0;
  long long first_cut_line = 0;
  std::size_t line_cap = 0;

  // "completed", "interrupted", "configuration only", "incomplete", "not a report".
  std::string status() const;
  // One sentence for the page and standard error.
  std::string verdict() const;
};

struct Report {
  RunInfo run;
  std::vector<ControllerInfo> controllers;
  std::vector<Section> sections;
  long long sections_dropped = 0;  // beyond the index limit
  std::vector<Series> series;
  std::vector<NotPlotted> not_plotted;
  std::vector<Change> changes;
  long long commands_compared = 0;
  long long commands_not_compared = 0;  // over the comparison budget
  Problems problems;
  std::vector<ConfigOutput> configs;  // only when asked for

  static constexpr std::size_t kMaxSections = 200000;
};

// Sampler files with something not plotted (the whole file or some of it),
// each counted once however many reasons it has: the one count that the
// page, the index and the console give.
std::size_t files_not_plotted(const Report& report);

// What names a run for a reader: its host and when it started.
std::string run_title(const Report& report, const std::string& source);

}  // namespace orvex_view
