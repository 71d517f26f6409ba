/*
 * Carries out one run of the viewer: a command line goes in, and HTML, JSON and CSV outputs come
 * out. run_viewer parses the options and hands over to a comparison, a metrics run or a
 * conversion; several inputs are converted one by one and then indexed. Each report passes line by
 * line through read_report into a Report, from which the writers work. Outputs gather in an
 * OutputSet and are committed together, and only after that are CSV files of an earlier run
 * removed.
 */
#include "viewer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <stdexcept>

#include "binary_stdin.h"
#include "collector.h"
#include "command_line.h"
#include "compare.h"
#include "compare_writer.h"
#include "csv_writer.h"
#include "html_writer.h"
#include "json_writer.h"
#include "line_reader.h"
#include "metrics_run.h"
#include "index_page.h"
#include "output_file.h"
#include "report_names.h"
#include "text.h"

namespace orvex_view {

// The stream stays the caller's to close, also when this throws. Cut lines are counted by the
// reader, not the collector, so they are copied into the run after finish.
Report read_report(std::FILE* in, bool keep_config, FigureSpool* spool) {
  LineReader reader(in);
  Collector collector(spool);
  if (keep_config) collector.keep_config();
  std::string_view line;
  while (reader.next(&line)) {
    collector.line(line, reader.lines_read(), reader.last_cut());
    // Skipping must still count the lines it passes, because lines_read() gives every later
    // section its line number.
    if (!collector.wants_body()) reader.skip_to_banner();
  }
  Report report = collector.finish(reader.bytes_read(), reader.lines_read(), reader.read_error());
  report.run.lines_cut = reader.lines_cut();
  report.run.first_cut_line = reader.first_cut_line();
  report.run.line_cap = reader.max_line();
  return report;
}

namespace {

int convert_one(const ViewOptions& o, std::FILE* err, IndexEntry* entry);

// The figures' temporary file beside the outputs when their folder is there.
std::string spool_path(const std::string& folder, const std::string& stem) {
  std::error_code ignored;
  // For folder "out" and stem "c1" this is "out/.c1-figures.part". A folder that does not exist
  // yet gives an empty path, since the callers make it only after reading.
  return std::filesystem::is_directory(folder, ignored) ? folder + "/." + stem + "-figures.part" : "";
}

// Reads one named report for a comparison; false with the message said.
bool read_named(const std::string& path, Report* report, std::FILE* err, FigureSpool* spool) {
  // Binary mode keeps Windows from translating line ends or stopping at a Ctrl-Z byte, so byte
  // counts match the file.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    std::fprintf(err, "orvex-view: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  try {
    *report = read_report(in, true, spool);
  } catch (...) {
    // Closes the stream and lets the exception go on to run_compare, which words the message.
    std::fclose(in);
    throw;
  }
  std::fclose(in);
  if (!report->run.recognised) {
    std::fprintf(err, "orvex-view: %s\norvex-view: nothing of an orvex report was found in %s; nothing written\n",
                 report->run.verdict().c_str(), path.c_str());
    return false;
  }
  return true;
}

int run_compare(const ViewOptions& o, std::FILE* err) {
  // Both reports share this spool; declared before them, it is destroyed after them.
  FigureSpool spool(spool_path(o.out_folder, o.stem));
  try {
    Report base, now;
    // A baseline that cannot be read ends the run before the second report is opened, so only one
    // message appears.
    if (!read_named(o.base, &base, err, &spool) || !read_named(o.input, &now, err, &spool)) return 1;
    const Comparison c = compare_reports(base, now);
    // Pages are UTF-8; names come as the command line gave them.
    const CompareInput a{&base, utf8_of_native(o.base)};
    const CompareInput b{&now, utf8_of_native(o.input)};
    const std::string stem = o.out_folder + "/" + o.stem;
    const std::string csv_folder = stem + "-csv";
    OutputSet outputs;
    std::set<std::string> earlier;
    // The CSV names of this run, for the manifest and later to tell which earlier files are stale.
    std::vector<std::string> written = {"columns.csv"};
    for (const SeriesPair& p : c.pairs) written.push_back(p.base->id + ".csv");
    // An empty e means all is well so far. The first failure makes each later step pass, commit
    // included, and its text reaches the single message below.
    std::string e = make_folder(o.out_folder);
    if (e.empty()) e = make_folder(csv_folder);
    // Listed before the commit, so it names the previous run's files and not this one's.
    if (e.empty()) earlier = earlier_csv_files(csv_folder);
    if (e.empty()) e = outputs.write(stem + ".html", [&](Sink& s) { compare_html(s, c, a, b); });
    if (e.empty()) e = outputs.write(stem + ".json", [&](Sink& s) { compare_json(s, c, a, b); });
    if (e.empty()) e = outputs.write(csv_folder + "/columns.csv", [&](Sink& s) { compare_columns_csv(s, c); });
    for (const SeriesPair& p : c.pairs) {
      if (e.empty()) e = outputs.write(csv_folder + "/" + p.base->id + ".csv", [&](Sink& s) { compare_pair_csv(s, c, p); });
    }
    if (e.empty()) e = write_csv_manifest(csv_folder, written, &outputs);
    if (e.empty()) e = outputs.commit();
    if (!e.empty()) {
      std::fprintf(err, "orvex-view: %s\n", e.c_str());
      return 1;
    }
    // Reached only after a successful commit: a failed run returns above and removes nothing.
    remove_stale_csv_files(csv_folder, earlier, written);
    std::fprintf(err, "orvex-view: compared %s with the baseline %s; wrote %s.html, %s.json, %s-csv/\n",
                 o.input.c_str(), o.base.c_str(), stem.c_str(), stem.c_str(), stem.c_str());
  } catch (const std::bad_alloc&) {
    // This handler must come before the one for std::exception, from which bad_alloc derives.
    std::fprintf(err, "orvex-view: not enough memory to compare %s with %s; nothing written\n", o.input.c_str(),
                 o.base.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(err, "orvex-view: %s; nothing written\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int run_viewer(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  ViewOptions o;
  std::string problem = parse_view_command_line(args, &o);
  // Help wins over any problem found in the same command line, and is the only text that goes to
  // out.
  if (o.help) {
    std::fputs(kViewUsage, out);
    return 0;
  }
  if (!problem.empty()) {
    std::fprintf(err, "orvex-view: %s\n%s", problem.c_str(), kViewUsage);
    return 1;
  }
  if (!o.names_problem.empty()) {
    std::fprintf(err, "orvex-view: %s\n", o.names_problem.c_str());
    return 1;
  }
  if (o.compare) return run_compare(o, err);
  if (o.metrics()) return run_metrics(o, err);
  // A null entry means that no index row is wanted.
  if (o.inputs.size() <= 1) return convert_one(o, err, nullptr);

  // Several reports: each as alone, and an index of them.
  std::vector<IndexEntry> entries;
  std::set<std::string> stems;
  int status = 0;
  for (const std::string& input : o.inputs) {
    ViewOptions one = o;
    one.input = input;
    std::string stem = name_parts(input).stem;
    if (stem.empty()) stem = "orvex";
    // For the stems "c1", "C1" and "c1" the names become "c1", "C1_2" and "c1_3". A report called
    // "index" becomes "index_2", as its page would otherwise take the place of index.html.
    one.stem = stem;
    // Told apart as Windows tells file names apart: whatever the case.
    for (int n = 2; stems.count(lower(one.stem)) || lower(one.stem) == "index"; ++n) {
      one.stem = stem + "_" + std::to_string(n);
    }
    stems.insert(lower(one.stem));
    IndexEntry entry;
    entry.report = utf8_of_native(input);
    // One failed report does not stop the rest: it keeps a row in the index, and the exit status
    // stays 1 even when the index is written.
    if (convert_one(one, err, &entry) != 0) {
      status = 1;
      entry.page.clear();
      entry.status = "not converted (see the messages)";
      entry.controllers = "-";
    }
    entries.push_back(std::move(entry));
  }
  OutputSet outputs;
  std::string e = make_folder(o.out_folder);
  if (e.empty()) e = outputs.write(o.out_folder + "/index.html", [&](Sink& s) { index_html(s, entries); });
  if (e.empty()) e = outputs.commit();
  if (!e.empty()) {
    std::fprintf(err, "orvex-view: %s\n", e.c_str());
    return 1;
  }
  std::fprintf(err, "orvex-view: %zu reports; wrote %s/index.html\n", entries.size(), o.out_folder.c_str());
  return status;
}

namespace {

int convert_one(const ViewOptions& o, std::FILE* err, IndexEntry* entry) {
  std::FILE* in = stdin;
  if (o.input == "-") {
    make_stdin_binary();
  } else {
    in = std::fopen(o.input.c_str(), "rb");
    if (!in) {
      std::fprintf(err, "orvex-view: cannot open %s: %s\n", o.input.c_str(), std::strerror(errno));
      return 1;
    }
  }
  const std::string source = o.input == "-" ? "standard input" : o.input;
  FigureSpool spool(spool_path(o.out_folder, o.stem));
  try {
    Report report = read_report(in, false, &spool);
    // Closed as soon as reading ends, and the pointer cleared, so that the handlers below, which
    // close a stream still open, cannot close it twice. Standard input is never closed here.
    if (in != stdin) std::fclose(in);
    in = nullptr;
    if (!report.run.recognised) {
      // Nothing is written for it: a page would only repeat this.
      std::fprintf(err, "orvex-view: %s\norvex-view: nothing of an orvex report was found in %s; nothing written\n",
                   report.run.verdict().c_str(), source.c_str());
      return 1;
    }
    const std::string base = o.out_folder + "/" + o.stem;
    const std::string csv_folder = base + "-csv";
    OutputSet outputs;
    std::set<std::string> earlier;
    std::string e = make_folder(o.out_folder);
    if (e.empty()) earlier = earlier_csv_files(csv_folder);
    if (e.empty()) e = outputs.write(base + ".html", [&](Sink& s) { report_html(s, report, utf8_of_native(source)); });
    if (e.empty()) e = outputs.write(base + ".json", [&](Sink& s) { report_json(s, report); });
    if (e.empty()) e = write_csv_folder(report, csv_folder, &outputs);
    if (e.empty()) e = outputs.commit();
    if (!e.empty()) {
      std::fprintf(err, "orvex-view: %s\n", e.c_str());
      return 1;
    }
    std::vector<std::string> written;
    for (const Series& s : report.series) written.push_back(s.id + ".csv");
    remove_stale_csv_files(csv_folder, earlier, written);
    // Filled only once the outputs are committed. The page is named without its folder because
    // index.html lies in the same one.
    if (entry) *entry = index_entry(report, utf8_of_native(o.input), utf8_of_native(o.stem + ".html"));
    std::fprintf(err,
                 "orvex-view: %s %zu series in %zu charts, %zu files not plotted or not wholly; wrote %s.html, %s.json, "
                 "%s-csv/\n",
                 report.run.verdict().c_str(), report.series.size(), chart_count(report), files_not_plotted(report),
                 base.c_str(), base.c_str(), base.c_str());
  } catch (const std::bad_alloc&) {
    if (in && in != stdin) std::fclose(in);
    std::fprintf(err, "orvex-view: not enough memory to convert %s; nothing written\n", source.c_str());
    return 1;
  } catch (const std::exception& e) {
    if (in && in != stdin) std::fclose(in);
    std::fprintf(err, "orvex-view: %s; nothing written for %s\n", e.what(), source.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

}  // namespace orvex_view
