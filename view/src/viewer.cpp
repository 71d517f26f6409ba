/*
 * Runs the command from its arguments to its exit status. The whole input is collected into one
 * Report before an output is written, and the three writers then work from that Report. Messages
 * go to err; out receives just the usage text when help is asked for.
 */
#include "viewer.h"

#include <cerrno>
#include <cstring>

#include "binary_stdin.h"
#include "collector.h"
#include "command_line.h"
#include "csv_writer.h"
#include "html_writer.h"
#include "json_writer.h"
#include "line_reader.h"
#include "output_file.h"

namespace orvex_view {

Report read_report(std::FILE* in) {
  LineReader reader(in);
  Collector collector;
  std::string_view line;
  while (reader.next(&line)) {
    collector.line(line);
    // The collector is asked after each line, so a body it does not want is passed over up to the
    // next banner.
    if (!collector.wants_body()) reader.skip_to_banner();
  }
  return collector.finish(reader.bytes_read(), reader.lines_read(), reader.read_error());
}

int run_viewer(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  ViewOptions o;
  std::string problem = parse_view_command_line(args, &o);
  // Help is tested before the problem, so it wins over a faulty command line.
  if (o.help) {
    std::fputs(kViewUsage, out);
    return 0;
  }
  if (!problem.empty()) {
    std::fprintf(err, "orvex-view: %s\n%s", problem.c_str(), kViewUsage);
    return 1;
  }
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
  Report report = read_report(in);
  if (in != stdin) std::fclose(in);

  const std::string base = o.out_folder + "/" + o.stem;
  std::string e = make_folder(o.out_folder);
  // Each step runs only while e is empty, so the first failure is the one reported.
  if (e.empty()) e = write_file(base + ".html", report_html(report, o.input == "-" ? "standard input" : o.input));
  if (e.empty()) e = write_file(base + ".json", report_json(report));
  if (e.empty()) e = write_csv_folder(report, base + "-csv");
  if (!e.empty()) {
    std::fprintf(err, "orvex-view: %s\n", e.c_str());
    return 1;
  }
  std::fprintf(err, "orvex-view: %s %zu series in %zu charts, %zu files not plotted; wrote %s.html, %s.json, %s-csv/\n",
               report.run.verdict().c_str(), report.series.size(), chart_count(report), report.not_plotted.size(),
               base.c_str(), base.c_str(), base.c_str());
  // The outputs are already written here; the status is still 1.
  if (!report.run.recognised) {
    std::fprintf(err, "orvex-view: nothing of an orvex report was found in %s\n",
                 o.input == "-" ? "standard input" : o.input.c_str());
    return 1;
  }
  return 0;
}

}  // namespace orvex_view
