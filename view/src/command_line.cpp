/*
 * Turns the arguments into ViewOptions and refuses combinations that do not fit together. The
 * options are read first, then the report names are expanded, and only then are the rules that
 * depend on the number of reports checked. An export or a push returns before the part that works
 * out the page's folder and stem. The returned text is the usage error.
 */
#include "command_line.h"

#include <vector>

#include "report_names.h"

namespace orvex_view {

const char* const kViewUsage =
    "usage: orvex-view [-o DIR] REPORT\n"
    "       orvex-view -o DIR REPORT REPORT...\n"
    "       orvex-view BASE NEW --compare [-o DIR]\n"
    "       orvex-view --openmetrics FILE REPORT...\n"
    "       orvex-view --push URL | --push-influx URL [--token-file F | --login-file F] REPORT...\n"
    "       orvex-view --version\n"
    "  REPORT  an orvex report (orvex.out), a pattern (reports\\*.out), a folder (its *.out),\n"
    "          or - for standard input\n"
    "  -o DIR  write the outputs into DIR instead of beside the report\n"
    "Writes <name>.html (summary and plots), <name>.json and the folder <name>-csv/\n"
    "(one CSV file per series) for the report <name>.out. With --compare, writes\n"
    "compare.html, compare.json and compare-csv/: the run NEW against the baseline BASE.\n"
    "With several reports, writes each one's outputs into DIR and DIR/index.html, the runs in time order.\n"
    "  --openmetrics FILE  every sampled series of the reports as OpenMetrics text\n"
    "                      (for promtool tsdb create-blocks-from openmetrics FILE DIR)\n"
    "  --push URL          the samples into VictoriaMetrics (/api/v1/import/prometheus)\n"
    "  --push-influx URL   the samples into InfluxDB 1.x (http://HOST:8086/write?db=NAME)\n"
    "  --token-file F      the server's bearer token, read from the file F\n"
    "  --login-file F      the server's USER:PASSWORD, read from the file F\n"
    "These write no page; they may be given together.\n";

// An empty return does not alone mean there are reports to read: help and a names_problem also
// return it, both before o->inputs is set.
std::string parse_view_command_line(const std::vector<std::string>& args, ViewOptions* o) {
  bool have_input = false;
  std::vector<std::string> inputs;
  for (const std::string& a : args) o->compare = o->compare || a == "--compare";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      o->help = true;
      return "";
    }
    if (a == "--compare") continue;
    if (a == "-o") {
      if (i + 1 >= args.size()) return "-o needs a folder";
      o->out_folder = args[++i];
      continue;
    }
    // Each option that takes a value maps to the field it fills, and anything else gives nullptr.
    // A repeated option keeps its last value.
    std::string* value = a == "--openmetrics"   ? &o->openmetrics
                         : a == "--push"        ? &o->push_url
                         : a == "--push-influx" ? &o->push_influx_url
                         : a == "--token-file"  ? &o->token_file
                         : a == "--login-file"  ? &o->login_file
                                                : nullptr;
    if (value) {
      // An empty value is refused here because the checks below take an empty field to mean that
      // the option was not given.
      if (i + 1 >= args.size() || args[i + 1].empty()) return a + " needs a value";
      *value = args[++i];
      continue;
    }
    // A lone "-" has size 1 and passes as a report name, standing for standard input.
    if (a.size() > 1 && a[0] == '-') return "unknown option " + a;
    // This catches "-" after another report; "-" given first is caught by the checks on the
    // finished list.
    if (a == "-" && have_input) return "standard input only alone: " + a;
    inputs.push_back(a);
    o->input = a;
    have_input = true;
  }
  if (!have_input) return "no report given";
  // Patterns and folders are replaced by the files they name, so one pattern that matches three
  // reports counts as three below and needs -o.
  o->names_problem = expand_report_names(&inputs);
  if (!o->names_problem.empty()) return "";
  o->input = inputs.back();
  o->inputs = inputs;
  if (o->metrics() || !o->token_file.empty() || !o->login_file.empty()) {
    if (o->compare) return "--compare writes a comparison, not an export or a push";
    if (!o->out_folder.empty()) return "-o is for pages; an export or a push writes none";
    if (!o->token_file.empty() && !o->login_file.empty()) return "one credential: --token-file or --login-file";
    // A credential is only of use to a push, so one given with --openmetrics alone is refused.
    if (o->push_url.empty() && o->push_influx_url.empty()) {
      if (!o->token_file.empty() || !o->login_file.empty()) return "a credential file is for --push or --push-influx";
    }
    if (inputs.size() > 1) {
      for (const std::string& i : inputs) {
        if (i == "-") return "standard input only alone";
      }
    }
    return "";
  }
  if (!o->compare && inputs.size() > 1) {
    for (const std::string& i : inputs) {
      if (i == "-") return "standard input only alone";
    }
    if (o->out_folder.empty()) return "several reports need -o DIR for their pages and the index";
    // With several reports, the stem below comes from the first one.
    o->input = inputs[0];
  }
  if (o->compare) {
    if (inputs.size() != 2) return "--compare takes two reports, the baseline and the new run";
    if (inputs[0] == "-" || inputs[1] == "-") return "--compare reads reports from files, not standard input";
    o->base = inputs[0];
    o->input = inputs[1];
  }
  if (o->input == "-") {
    o->stem = "orvex";
    if (o->out_folder.empty()) o->out_folder = ".";
  } else {
    // Without -o, `reports/run1.out` gives the folder reports and the stem run1, and a bare file
    // name gives the folder ".". In a comparison o->input is the new run, so the outputs go beside
    // that one and not beside the baseline.
    const NameParts p = name_parts(o->input);
    o->stem = o->compare ? "compare" : p.stem;
    if (o->stem.empty()) o->stem = "orvex";
    if (o->out_folder.empty()) {
      o->out_folder = p.folder;
      if (o->out_folder.empty()) o->out_folder = ".";
    }
  }
  return "";
}

}  // namespace orvex_view
