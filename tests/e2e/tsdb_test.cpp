// A demo run into the time-series databases: its OpenMetrics export from
// orvex-view and from orvex-view.exe under Wine, backfilled by promtool and
// read back (every series with the points of the report's CSV files), a
// Prometheus server on those blocks, and orvex-view.exe pushing into
// VictoriaMetrics and InfluxDB through WinHTTP.
#include <gtest/gtest.h>

#ifdef ORVEX_VIEW_BINARY

#include <algorithm>
#include <chrono>
#include <thread>
#include <ctime>
#include <iomanip>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "orvex_options.h"
#include "tsdb_servers.h"

namespace {

namespace fs = std::filesystem;

using Points = std::vector<std::pair<long long, double>>;  // seconds, value

// Reads a stamp such as 1970-01-01T00:01:00Z as 60. timegm takes the fields as UTC; mktime would
// shift each point by the local time zone, and no CSV column would then match the dump.
long long epoch_of_iso(const std::string& iso) {
  std::tm tm{};
  std::istringstream(iso) >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%SZ");
  return static_cast<long long>(timegm(&tm));
}

// Cuts at sep outside double quotes and drops the quotes themselves: a,"b,c" gives a and b,c.
// There is one field more than there are separators outside quotes, so an empty line gives one
// empty field and a trailing separator an empty last one. Both the CSV rows and the dump's label
// lists go through here.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string field;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    else if (c == sep && !quoted) {
      out.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  out.push_back(field);
  return out;
}

// Each column of every CSV file of the page's folder as its points.
std::vector<Points> csv_columns(const std::string& folder, std::map<std::string, Points>* by_name) {
  // Gathers the columns twice: the vector has one entry for each column with points, while by_name
  // is keyed by file stem and heading, as in filer1_sysstat/CPU_pct. Two columns with the same
  // heading in one file would share a key, and the later would replace the earlier there. Files
  // come in whatever order the folder gives them.
  std::vector<Points> columns;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    if (e.path().extension() != ".csv") continue;
    const std::vector<std::string> rows = e2e::lines(e2e::read_all(e.path().string()));
    if (rows.empty()) continue;
    const std::vector<std::string> head = split(rows[0], ',');
    // Indexed like the heading. Cell 0 of a row is its time, so file[0] stays empty and the loops
    // over columns start at 1.
    std::vector<Points> file(head.size());
    for (std::size_t r = 1; r < rows.size(); ++r) {
      const std::vector<std::string> cells = split(rows[r], ',');
      const long long t = epoch_of_iso(cells[0]);
      for (std::size_t c = 1; c < cells.size() && c < head.size(); ++c) {
        // An empty cell means no sample at that time, not zero, so columns of one file can have
        // different numbers of points.
        if (!cells[c].empty()) file[c].emplace_back(t, std::stod(cells[c]));
      }
    }
    for (std::size_t c = 1; c < head.size(); ++c) {
      // A column without a single value has no series to be compared with; keeping it would upset
      // the count against the dump.
      if (file[c].empty()) continue;
      (*by_name)[e.path().stem().string() + "/" + head[c]] = file[c];
      columns.push_back(file[c]);
    }
  }
  return columns;
}

// One series of the dump: its metric name is kept apart from the other labels, and its times are
// whole seconds like those of the CSV files.
struct DumpSeries {
  std::string name;
  std::map<std::string, std::string> labels;
  Points points;
  // A missing label reads as "", so comparing with "" tests for a missing and an empty label at
  // once.
  std::string label(const std::string& n) const {
    auto it = labels.find(n);
    return it == labels.end() ? "" : it->second;
  }
};

// promtool tsdb dump: "{__name__="x", a="b"} value milliseconds" a line
// (the demo's label values hold no quote or comma but the info's).
std::map<std::string, DumpSeries> dump_series(const std::string& dump) {
  std::map<std::string, DumpSeries> out;
  for (const std::string& line : e2e::lines(dump)) {
    // Searched from the end, because a label value may itself contain a brace and a blank, while
    // the value and time after the labels cannot.
    const std::size_t close = line.rfind("} ");
    if (line.empty() || line[0] != '{' || close == std::string::npos) continue;
    const std::string labels = line.substr(1, close - 1);
    // The whole label text is the key, so each further line of a series adds its point to the same
    // entry.
    DumpSeries& s = out[labels];
    // The name is still empty only at the first line of a series, so its labels are taken apart
    // once.
    if (s.name.empty()) {
      for (const std::string& pair : split(labels, ',')) {
        // The dump writes a blank after each comma between labels; left in, it would become part
        // of the label's name.
        const std::string p = pair[0] == ' ' ? pair.substr(1) : pair;
        const std::size_t eq = p.find('=');
        const std::string v = p.substr(eq + 1);  // split has taken its quotes
        if (p.substr(0, eq) == "__name__") s.name = v;
        else s.labels[p.substr(0, eq)] = v;
      }
    }
    std::istringstream rest(line.substr(close + 2));
    double value = 0;
    long long ms = 0;
    rest >> value >> ms;
    // The dump counts in milliseconds and the CSV in seconds: 60000 becomes 60.
    s.points.emplace_back(ms / 1000, value);
  }
  return out;
}

// Returns the raw wait status, not the exit code, so callers compare it only with 0.
int shell(const std::string& command) { return std::system(command.c_str()); }

// For paths without a single quote; one inside s would end the quoting early.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

TEST(TimeSeries, ADemoRunsExportIsBackfilledWithEveryPointOfItsCsvFilesAndPushedFromTheExe) {
  E2E_WINE_ONLY("compares orvex-view.exe's export and push with the native viewer's");
  for (const char* p : {"promtool", "prometheus", "victoria-metrics"}) {
    if (tsdb_test::program(p).empty()) {
      // promtool and prometheus come from one package. A tool that could be installed but is not
      // fails the test; only a system that does not offer the package skips it.
      const char* package = std::string(p) == "victoria-metrics" ? "victoria-metrics" : "prometheus";
      if (!tsdb_test::installable(package)) GTEST_SKIP() << package << " is not available on this system";
      FAIL() << p << " is missing: install " << package << " (scripts/install-deps.sh)";
    }
  }
  e2e::Workspace ws("TimeSeries_Demo");
  fs::copy(e2e::source_dir() + "/demo/controllers/filer1", ws.controllers_path() + "/filer1",
           fs::copy_options::recursive);
  e2e::RunResult r = e2e::run(ws, e2e::orvex_options({"-f", "filer1", "-t", "1"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(e2e::processes_left(ws), std::vector<std::string>{});
  ws.write_file("orvex.out", r.out_bytes);
  const std::string dir = ws.path();
  const std::string viewer = quoted(ORVEX_VIEW_BINARY);

  // The page's CSV files and the export, natively and from the .exe.
  ASSERT_EQ(shell(viewer + " " + quoted(dir + "/orvex.out") + " -o " + quoted(dir + "/page") + " > /dev/null 2>&1"), 0);
  ASSERT_EQ(shell(viewer + " --openmetrics " + quoted(dir + "/orvex.om") + " " + quoted(dir + "/orvex.out") +
                  " > /dev/null 2>&1"),
            0);
  e2e::RunOptions exe;
  exe.program = "view/orvex-view.exe";
  exe.args = {"--openmetrics", "windows.om", "orvex.out"};
  e2e::RunResult w = e2e::run(ws, exe);
  ASSERT_EQ(w.exit_code, 0) << w.err;
  const std::string om = ws.read_file("orvex.om");
  ASSERT_FALSE(om.empty());
  // Compared whole, not through gtest's diff of two long texts.
  EXPECT_TRUE(ws.read_file("windows.om") == om) << "orvex-view.exe writes another text";
  // A Windows program writing in text mode would end its lines with a carriage return. Together
  // with the comparison above, this rules that out for both exports.
  EXPECT_EQ(om.find('\r'), std::string::npos);

  // Prometheus's own backfill; its dump needs a wal folder.
  ASSERT_EQ(shell("promtool tsdb create-blocks-from openmetrics " + quoted(dir + "/orvex.om") + " " +
                  quoted(dir + "/blocks") + " > " + quoted(dir + "/backfill.txt") + " 2>&1"),
            0)
      << ws.read_file("backfill.txt");
  fs::create_directories(dir + "/blocks/wal");
  ASSERT_EQ(shell("promtool tsdb dump " + quoted(dir + "/blocks") + " > " + quoted(dir + "/dump.txt") + " 2> /dev/null"),
            0);
  std::map<std::string, DumpSeries> dumped = dump_series(ws.read_file("dump.txt"));
  ASSERT_FALSE(dumped.empty());

  // Every CSV column is one series of the dump, its iterations together,
  // with the same points; and the dump holds nothing else but the info.
  std::map<Points, int> dump_columns;
  std::size_t info = 0;
  // Keyed by name, controller and object, leaving out the iteration, because a CSV column runs on
  // through all iterations while the dump has a series for each.
  std::map<std::string, Points> joined;
  for (const auto& [key, s] : dumped) {
    if (s.name == "orvex_run_info" || s.name == "orvex_controller_info") {
      ++info;
      continue;
    }
    EXPECT_NE(s.label("host"), "") << key;
    EXPECT_NE(s.label("run"), "") << key;
    EXPECT_NE(s.label("controller"), "") << key;
    Points& p = joined[s.name + "|" + s.label("controller") + "|" + s.label("object")];
    p.insert(p.end(), s.points.begin(), s.points.end());
  }
  for (auto& [key, p] : joined) {
    // Series arrive in the order of their label text, where iteration 10 comes before 2. Sorting
    // by time gives the order of the CSV rows, which the comparison of whole point lists needs.
    std::sort(p.begin(), p.end());
    // Counted, not just noted, since two columns can hold identical points, for example all zeros,
    // and each needs a series of its own.
    ++dump_columns[p];
  }
  EXPECT_EQ(info, 2u);  // the run and its controller
  std::map<std::string, Points> csv_by_name;
  const std::vector<Points> csv = csv_columns(dir + "/page/orvex-csv", &csv_by_name);
  // Keeps an empty or nearly empty page folder from passing the comparison below.
  ASSERT_GT(csv.size(), 50u);
  EXPECT_EQ(csv.size(), joined.size());
  for (const auto& [name, p] : csv_by_name) {
    auto found = dump_columns.find(p);
    EXPECT_TRUE(found != dump_columns.end() && found->second > 0)
        << "no series of the dump has the points of " << name << " (" << p.size() << " points)";
    // Uses up one series for each column. With the equal totals checked above, no series can be
    // left over unnoticed.
    if (found != dump_columns.end()) --found->second;
  }

  // A Prometheus server on those blocks: one series' query_range.
  const DumpSeries* cpu = nullptr;
  for (const auto& [key, s] : dumped) {
    if (s.name == "orvex_sysstat_cpu_percent" && s.label("iteration") == "1") cpu = &s;
  }
  ASSERT_NE(cpu, nullptr);
  // Checked first because operator[] would quietly add an empty column under a missing name.
  ASSERT_EQ(csv_by_name.count("filer1_sysstat/CPU_pct"), 1u);
  const Points& expected = csv_by_name["filer1_sysstat/CPU_pct"];
  // The CSV column covers every iteration but the query asks for the first alone, so this series'
  // own first and last times bound both the query and the expected points.
  const long long first = cpu->points.front().first;
  const long long last = cpu->points.back().first;
  const int port = tsdb_test::free_port();
  // No scrape targets: the server has only the backfilled blocks to answer from.
  ws.write_file("prometheus.yml", "global:\n  scrape_interval: 1m\n");
  {
    // The long retention keeps the server from deleting the backfilled blocks as too old.
    tsdb_test::Server prometheus({tsdb_test::program("prometheus"), "--config.file=" + dir + "/prometheus.yml",
                                  "--storage.tsdb.path=" + dir + "/blocks", "--storage.tsdb.retention.time=100y",
                                  "--web.listen-address=127.0.0.1:" + std::to_string(port)},
                                 dir);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(prometheus.wait_ready(base + "/-/ready")) << prometheus.log();
    // Asks for a value at each second, both ends included. Prometheus carries the last sample over
    // a gap, so the exact list wanted below also needs a point at every second.
    const tsdb_test::Answer a = tsdb_test::http(
        base + "/api/v1/query_range", {{"query", "orvex_sysstat_cpu_percent{iteration=\"1\"}"},
                                       {"start", std::to_string(first)}, {"end", std::to_string(last)}, {"step", "1"}});
    ASSERT_EQ(a.status, 200) << a.body;
    std::string want;
    for (const auto& [t, v] : expected) {
      if (t < first || t > last) continue;
      std::ostringstream pair;
      // Prometheus writes a sample as its time and a quoted value, so 12.0 at second 60 must read
      // [60,"12"]; the stream prints a whole double without decimals.
      pair << "[" << t << ",\"" << v << "\"]";
      want += (want.empty() ? "" : ",") + pair.str();
    }
    // The brackets on both sides make the list exact: an extra point before or after it would not
    // match.
    EXPECT_NE(a.body.find("\"values\":[" + want + "]"), std::string::npos) << a.body << "\nwanted " << want;
    EXPECT_TRUE(prometheus.stop());
  }

  // orvex-view.exe pushes through WinHTTP under Wine.
  fs::create_directories(dir + "/vm");
  const int vm_port = tsdb_test::free_port();
  tsdb_test::Server vm(tsdb_test::victoria_argv(vm_port, dir + "/vm"), dir + "/vm");
  const std::string vm_url = "http://127.0.0.1:" + std::to_string(vm_port);
  ASSERT_TRUE(vm.wait_ready(vm_url + "/health")) << vm.log();
  exe.args = {"--push", vm_url, "orvex.out"};
  w = e2e::run(ws, exe);
  ASSERT_EQ(w.exit_code, 0) << w.err;
  std::size_t samples = 0;
  // The info series count here too, since the push sends the whole export and not only the CSV
  // columns.
  for (const auto& [key, s] : dumped) samples += s.points.size();
  EXPECT_NE(w.err.find("pushed " + std::to_string(samples) + " samples"), std::string::npos) << w.err;
  // The simulator samples faster than the clock, so the demo's last stamps
  // lie ahead of now, which an export leaves out unless told its end; and
  // what was just taken in becomes searchable within moments, not at once.
  std::size_t values = 0;
  // At most 100 tries with 200 ms between them, about 20 seconds besides the requests; it ends as
  // soon as the count is right.
  for (int attempt = 0; attempt < 100 && values != samples; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tsdb_test::http(vm_url + "/internal/force_flush");
    const std::string exported =
        tsdb_test::http(vm_url + "/api/v1/export", {{"match[]", "{__name__=~\"orvex_.*\"}"}, {"end", "4102444800"}}).body;
    // Each try reads the full export again, so the count starts over instead of adding to the last
    // one.
    values = 0;
    for (const std::string& line : e2e::lines(exported)) {
      const std::size_t at = line.find("\"values\":[");
      if (at == std::string::npos) continue;
      // 10 is the length of the searched text "values":[ with its quotes, so list holds just what
      // stands between the brackets.
      const std::string list = line.substr(at + 10, line.find(']', at) - at - 10);
      // One more value than commas: 5,7,9 has two commas and three values.
      values += static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1;
    }
  }
  EXPECT_EQ(values, samples);
  EXPECT_TRUE(vm.stop());

  // And into InfluxDB: the exe's lines read back through /query.
  if (tsdb_test::program("influxd").empty()) {
    // Asked only here, so that a system without InfluxDB still goes through the Prometheus and
    // VictoriaMetrics parts.
    if (!tsdb_test::installable("influxdb")) GTEST_SKIP() << "influxdb is not available on this system";
    FAIL() << "influxd is missing: install influxdb (scripts/install-deps.sh)";
  }
  fs::create_directories(dir + "/influx");
  const int influx_port = tsdb_test::free_port();
  tsdb_test::Server influx(tsdb_test::influx_argv(influx_port, tsdb_test::free_port(), dir + "/influx"), dir + "/influx");
  const std::string influx_url = "http://127.0.0.1:" + std::to_string(influx_port);
  ASSERT_TRUE(influx.wait_ready(influx_url + "/ping")) << influx.log();
  // The database has to exist before the push, whose URL names it.
  ASSERT_EQ(tsdb_test::http(influx_url + "/query", {{"q", "CREATE DATABASE orvex"}}).status, 200);
  exe.args = {"--push-influx", influx_url + "/write?db=orvex", "orvex.out"};
  w = e2e::run(ws, exe);
  ASSERT_EQ(w.exit_code, 0) << w.err;
  const std::string counted =
      tsdb_test::http(influx_url + "/query?db=orvex",
                      {{"q", "SELECT count(value) FROM orvex_sysstat_cpu_percent WHERE controller='filer1'"}})
          .body;
  // The query does not filter by iteration, so the points of every iteration's series are added
  // up.
  std::size_t cpu_points = 0;
  for (const auto& [key, s] : dumped) {
    if (s.name == "orvex_sysstat_cpu_percent") cpu_points += s.points.size();
  }
  // A count over all time comes back stamped with the epoch. The closing brackets are part of the
  // match, so an expected 60 is not found in 600.
  EXPECT_NE(counted.find(",\"count\"],\"values\":[[\"1970-01-01T00:00:00Z\"," + std::to_string(cpu_points) + "]]"),
            std::string::npos)
      << counted;
  EXPECT_TRUE(influx.stop());
}

}  // namespace

#else

// The same test name in a build without the viewer, so the test shows up as skipped instead of
// vanishing from the list.
TEST(TimeSeries, ADemoRunsExportIsBackfilledWithEveryPointOfItsCsvFilesAndPushedFromTheExe) {
  GTEST_SKIP() << "orvex-view is not built (libjs-dygraphs missing at configure time)";
}

#endif
