/*
 * Words a parsed report's outcome for its readers. A run's flags are reduced to one status, and
 * the verdict picks its sentence by that status text before adding remarks on pretend runs, read
 * errors, cut lines and binary bytes. The small helpers beside it keep bounded note lists, count
 * unplotted files and title a run.
 */
#include "report.h"

#include <set>

#include "stamp.h"

namespace orvex_view {

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::kPrestats: return "PRESTATS";
    case Phase::kPoststats: return "POSTSTATS";
    case Phase::kNone: break;
  }
  return "";
}

void NoteList::add(CommandNote note) {
  ++count;
  // The 501st note raises count but is not kept, so count can exceed items.size().
  if (items.size() < kKept) items.push_back(std::move(note));
}

std::string RunInfo::status() const {
  // The order decides: an interrupted run stays "interrupted" even when its statistics were seen.
  if (!recognised) return "not a report";
  if (interrupted) return "interrupted";
  if (statistics_seen) return "completed";
  if (config_only && error_log_seen) return "configuration only";
  return "incomplete";
}

std::string RunInfo::verdict() const {
  std::string s = status();
  // Empty input comes first, as it would otherwise be called unrecognised.
  if (bytes == 0) return "The input is empty: no report to show.";
  if (!recognised) {
    std::string what = std::to_string(bytes) + " bytes in " + std::to_string(lines) +
                       " lines, no orvex banner or settings summary";
    if (non_text_lines > 0) {
      what += "; " + std::to_string(non_text_lines) + " lines hold binary (non-text) bytes";
    }
    return "This is not an orvex report: " + what + ".";
  }
  std::string v;
  // These comparisons must match the texts of status() exactly; a changed word there would leave
  // the verdict without its main sentence.
  if (s == "completed") v = "The run completed.";
  if (s == "configuration only") v = "A configuration-only run (-c): no sampling period, nothing sampled.";
  if (s == "interrupted") v = "The run was interrupted (Ctrl-C); the report holds what was collected until then.";
  if (s == "incomplete") {
    if (!fatal_end.empty()) {
      v = "The run ended early: " + fatal_end;
    } else {
      v = error_log_seen ? "The report ends after its error log without the run statistics."
                         : "The report is incomplete: it ends without its error log section "
                           "(truncated, or the run was ended without clean-up).";
    }
  }
  if (pretend) v += " Pretend run (-x): commands were printed, not run.";
  if (read_error) v += " Reading the input failed part way.";
  if (lines_cut == 1) {
    v += " Line " + std::to_string(first_cut_line) + " is longer than " + std::to_string(line_cap) +
         " bytes: only its first " + std::to_string(line_cap) + " were read.";
  } else if (lines_cut > 1) {
    v += " " + std::to_string(lines_cut) + " lines are longer than " + std::to_string(line_cap) +
         " bytes (the first is line " + std::to_string(first_cut_line) + "): only the first " +
         std::to_string(line_cap) + " bytes of each were read.";
  }
  if (non_text_lines > 0) v += " " + std::to_string(non_text_lines) + " lines hold binary bytes.";
  return v;
}

std::size_t files_not_plotted(const Report& r) {
  std::set<std::string> files;
  // The line end between the parts keeps "ab" + "c" apart from "a" + "bc". The iteration is not in
  // the key, so a file that fails in three iterations counts once.
  for (const NotPlotted& n : r.not_plotted) files.insert(n.target + '\n' + n.file);
  return files.size();
}

std::string run_title(const Report& r, const std::string& source) {
  // Without a time, the report's name tells two runs of a host apart.
  if (r.run.host.empty()) return source;
  return r.run.host + ", " + (r.run.start ? iso_utc(*r.run.start) : source);
}

}  // namespace orvex_view
