/*
 * Exports the samples of one or more reports to an OpenMetrics file, to push targets, or to both
 * in a single walk. Credentials and target URLs are settled first, then the reports are read in
 * full with one shared figure spool, and write_metrics drives a fan-out that hands each call to
 * every output. Order matters: the spool must outlive the reports, and the file is committed only
 * after the pushes have finished without error.
 */
#include "metrics_run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "binary_stdin.h"
#include "metrics.h"
#include "openmetrics_writer.h"
#include "output_file.h"
#include "push.h"
#include "viewer.h"

namespace orvex_view {
namespace {

// Every output sees every call; the walk ends when one of them stops.
class Outputs : public MetricsOutput {
 public:
  // Pointers are borrowed, so each output must stay alive until the last call made through this
  // object.
  void add(MetricsOutput* o) { outputs_.push_back(o); }
  void family(const MetricFamily& f) override {
    for (MetricsOutput* o : outputs_) o->family(f);
  }
  void series(const MetricFamily& f, const Labels& l) override {
    for (MetricsOutput* o : outputs_) o->series(f, l);
  }
  void point(long long ms, double v) override {
    for (MetricsOutput* o : outputs_) o->point(ms, v);
  }
  // One stopped output ends the walk for the others too: with two push targets, a refusal by one
  // also cuts short what the other gets.
  bool stopped() const override {
    for (const MetricsOutput* o : outputs_) {
      if (o->stopped()) return true;
    }
    return false;
  }

 private:
  std::vector<MetricsOutput*> outputs_;
};

// The figures' temporary file beside the export, named after it; a push
// alone takes the system's own (an empty path), so that two pushes from one
// folder never share one.
std::string spool_path_beside(const std::string& export_file) {
  // For example, "out/m.txt" gives "out/.m.txt-figures.part", and a bare "m.txt" gives
  // "./.m.txt-figures.part".
  if (export_file.empty()) return "";
  const std::filesystem::path p(export_file);
  std::string folder = p.parent_path().string();
  if (folder.empty()) folder = ".";
  // The error_code overload keeps a file system error from throwing here, ahead of the caller's
  // try block; a folder that cannot be confirmed falls back to the empty path.
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder, ignored)) return "";
  return folder + "/." + p.filename().string() + "-figures.part";
}

// False with the message said.
bool read_one(const std::string& input, Report* report, std::FILE* err, FigureSpool* spool) {
  std::FILE* in = stdin;
  if (input == "-") {
    make_stdin_binary();
  } else if (!(in = std::fopen(input.c_str(), "rb"))) {
    std::fprintf(err, "orvex-view: cannot open %s: %s\n", input.c_str(), std::strerror(errno));
    return false;
  }
  try {
    *report = read_report(in, false, spool);
  } catch (...) {
    // Close the file before passing the exception on to run_metrics, which prints the message;
    // stdin is left open.
    if (in != stdin) std::fclose(in);
    throw;
  }
  if (in != stdin) std::fclose(in);
  if (!report->run.recognised) {
    std::fprintf(err, "orvex-view: %s\norvex-view: nothing of an orvex report was found in %s; nothing exported\n",
                 report->run.verdict().c_str(), input == "-" ? "standard input" : input.c_str());
    return false;
  }
  return true;
}

}  // namespace

int run_metrics(const ViewOptions& o, std::FILE* err) {
  // Everything that can be refused is, before a report is read.
  std::string authorization;
  // e holds the first error, and each later step runs only while it is empty.
  std::string e = read_credential(o.token_file, o.login_file, &authorization);
  std::vector<PushTarget> targets;
  if (e.empty() && !o.push_url.empty()) {
    targets.push_back({PushFormat::kPrometheus, "", authorization});
    e = push_url(o.push_url, PushFormat::kPrometheus, &targets.back().url);
  }
  if (e.empty() && !o.push_influx_url.empty()) {
    targets.push_back({PushFormat::kInflux, "", authorization});
    e = push_url(o.push_influx_url, PushFormat::kInflux, &targets.back().url);
  }
  if (!e.empty()) {
    std::fprintf(err, "orvex-view: %s; nothing exported or pushed\n", e.c_str());
    return 1;
  }
  // Before the reports, whose rows read their figures back from it.
  FigureSpool spool(spool_path_beside(o.openmetrics));
  try {
    // Sized once and never grown, so the pointers collected in all stay valid.
    std::vector<Report> reports(o.inputs.size());
    for (std::size_t i = 0; i < o.inputs.size(); ++i) {
      if (!read_one(o.inputs[i], &reports[i], err, &spool)) return 1;
    }
    std::vector<const Report*> all;
    for (const Report& r : reports) all.push_back(&r);

    // Held by unique_ptr because outputs keeps raw pointers, which must survive the vector's
    // growth.
    std::vector<std::unique_ptr<Push>> pushes;
    Outputs outputs;
    for (const PushTarget& t : targets) {
      pushes.push_back(std::make_unique<Push>(t));
      outputs.add(pushes.back().get());
    }
    MetricsTotals totals;
    OutputSet files;
    auto walk = [&] {
      totals = write_metrics(all, outputs);
      for (auto& p : pushes) p->finish();
    };
    if (!o.openmetrics.empty()) {
      e = files.write(o.openmetrics, [&](Sink& s) {
        // text lives only inside this callback, so outputs must not be called after it returns.
        OpenMetricsText text(s);
        outputs.add(&text);
        walk();
        text.end();
      });
    } else {
      walk();
    }
    int status = 0;
    for (auto& p : pushes) {
      if (p->error().empty()) {
        std::fprintf(err, "orvex-view: pushed %lld samples in %lld pieces to %s\n", p->samples_sent(),
                     p->pieces_sent(), p->url().c_str());
      } else {
        std::fprintf(err, "orvex-view: the push ended: %s; %lld samples in %lld pieces reached the server\n",
                     p->error().c_str(), p->samples_sent(), p->pieces_sent());
        status = 1;
      }
    }
    if (!o.openmetrics.empty()) {
      // A failed push skips the commit, though samples already sent stay with the server.
      if (e.empty() && status == 0) e = files.commit();
      if (!e.empty()) {
        std::fprintf(err, "orvex-view: %s\n", e.c_str());
        return 1;
      }
      if (status != 0) {
        std::fprintf(err, "orvex-view: %s left as it was\n", o.openmetrics.c_str());
        return status;
      }
      std::fprintf(err, "orvex-view: wrote %s: %lld families, %lld series, %lld samples of %zu reports\n",
                   o.openmetrics.c_str(), totals.families, totals.series, totals.points, reports.size());
    }
    // Reached with no export file, where status is 1 if any push failed.
    return status;
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "orvex-view: not enough memory to export the reports; nothing exported\n");
  } catch (const std::exception& x) {
    std::fprintf(err, "orvex-view: %s; nothing exported\n", x.what());
  }
  return 1;
}

}  // namespace orvex_view
