// orvex-view on reports the simulator helps to make, seen as a person would
// see them: each page opened in headless Chromium, every chart drawn and no
// script error; the JSON document says what kind of run it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "harness.h"
#include "orvex_options.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const char* const kChromium = "/usr/bin/chromium";

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Exit status of a shell command line.
int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An attribute of the page's body as the browser left it, or "".
std::string body_attribute(const std::string& dom, const std::string& name) {
  std::smatch body;
  if (!std::regex_search(dom, body, std::regex("<body[^>]*>"))) return "";
  std::smatch value;
  std::string tag = body.str();
  if (!std::regex_search(tag, value, std::regex(name + "=\"([^\"]*)\""))) return "";
  return value[1];
}

enum class Make { kRun, kInterrupt };

struct Case {
  const char* name;
  std::vector<std::string> controllers;
  std::vector<std::string> args;  // after -f
  Make make;
  const char* status;             // the JSON document's run status
  std::vector<std::string> series;  // ids that must be plotted
  bool charts;                    // at least one chart expected
};

// A controller with every sampler (iscsi for LUN stats, two interfaces) and
// a tanvel.
void sampling_controller(e2e::Workspace& ws, const std::string& host) {
  e2e::Controller& c = ws.controller(host);
  c.set_licences({"nfs", "cifs", "iscsi", "tanvel"});
  c.set_vifs({"vif1", "e0b"});
  c.set_tanvels({{"tv1", "/vol/vol1/tv1"}});
  ws.write_file("controllers/" + host + "/vif_stat_rounds", "5");
}

// The case's name in test output.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ViewPage : public ::testing::TestWithParam<Case> {};

TEST_P(ViewPage, EveryChartIsDrawnWithoutAScriptError) {
#ifndef ORVEX_VIEW_BINARY
  GTEST_SKIP() << "orvex-view is not built (libjs-dygraphs missing at configure time)";
#else
  const Case& c = GetParam();
  if (!fs::exists(kChromium)) GTEST_SKIP() << "chromium is not installed (" << kChromium << ")";
  e2e::Workspace ws(std::string("View_") + c.name);
  std::string list;
  for (const std::string& host : c.controllers) {
    sampling_controller(ws, host);
    list += (list.empty() ? "" : ",") + host;
  }
  std::vector<std::string> args = {"-f", list};
  args.insert(args.end(), c.args.begin(), c.args.end());
  e2e::RunOptions o = e2e::orvex_options(args);
  o.timeout_seconds = 540;  // a five-minute period is waited out in real time
  e2e::RunResult r;
  if (c.make == Make::kRun) {
    r = e2e::run(ws, o);
    ASSERT_FALSE(r.timed_out) << r.err;
    ASSERT_EQ(r.exit_code, 0) << r.err;
  } else {
    // Started directly (no batch file for the host name) so that Ctrl-C
    // reaches it; the handler ends every rsh.exe on the host, so a prefix
    // of its own.
    o.windows_env.clear();
    e2e::isolate_run(o, "view-ctrl-c");
    e2e::RunningProgram program = e2e::start(ws, o);
    bool sleeping = false;
    for (int i = 0; i < 1200 && !sleeping && program.running(); ++i) {
      sleeping = program.err_so_far().find("DEBUG: Main thread sleeping") != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(sleeping) << program.err_so_far();
    // The samplers are done by then (their simulated period is scaled); the
    // statit worker keeps the main thread in its sampling wait.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    program.interrupt();
    r = program.wait(300);
    ASSERT_FALSE(r.timed_out);
  }
  ws.write_file("orvex.out", r.out_bytes);

  // The viewer writes beside the report.
  const std::string dir = ws.path();
  const std::string log = dir + "/view.err";
  int rc = shell(quoted(ORVEX_VIEW_BINARY) + " " + quoted(dir + "/orvex.out") + " 2> " + quoted(log));
  EXPECT_EQ(rc, 0) << e2e::read_all(log);
  const std::string json = e2e::read_all(dir + "/orvex.json");
  const std::string html = e2e::read_all(dir + "/orvex.html");
  ASSERT_FALSE(html.empty()) << e2e::read_all(log);
  EXPECT_THAT(json, HasSubstr(std::string("\"status\":\"") + c.status + "\""));
  for (const std::string& id : c.series) {
    // The host's monitors only where the build collects the host.
    if (!e2e::tier().windows_host && id.rfind("WINHOST_", 0) == 0) continue;
    EXPECT_THAT(json, HasSubstr("\"id\":\"" + id + "\"")) << id;
    EXPECT_TRUE(fs::exists(dir + "/orvex-csv/" + id + ".csv")) << id;
  }
  for (const std::string& host : c.controllers) {
    EXPECT_THAT(json, HasSubstr("{\"name\":\"" + host + "\",\"release\":\"VALDOS7.2.3\"")) << host;
  }
  if (c.charts) {
    EXPECT_THAT(json, HasSubstr("\"tanvels\":[\"tv1\"],\"interfaces\":[\"vif1\",\"e0b\"]"));
  } else if (std::string(c.status) == "configuration only") {
    // Interfaces from the configuration's vif status, with no sampler files.
    EXPECT_THAT(json, HasSubstr("\"interfaces\":[\"vif1\",\"e0b\"]"));
  }

  // The page as the browser draws it.
  const std::string profile = dir + "/chromium-profile";
  const std::string dom_path = dir + "/orvex.dom.html";
  const std::string console = dir + "/chromium.err";
  int browser = shell("timeout 180 " + std::string(kChromium) +
                      " --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir=" + quoted(profile) +
                      " --enable-logging=stderr --v=0 --dump-dom " + quoted("file://" + dir + "/orvex.html") +
                      " > " + quoted(dom_path) + " 2> " + quoted(console));
  ASSERT_EQ(browser, 0) << e2e::read_all(console);
  const std::string dom = e2e::read_all(dom_path);
  const std::string expected = body_attribute(dom, "data-charts-expected");
  ASSERT_FALSE(expected.empty()) << dom.substr(0, 2000);
  EXPECT_EQ(body_attribute(dom, "data-charts-done"), "yes") << e2e::read_all(console);
  EXPECT_EQ(body_attribute(dom, "data-charts-drawn"), expected);
  EXPECT_EQ(body_attribute(dom, "data-script-errors"), "");
  std::size_t divs = 0;
  for (std::size_t at = html.find("<div class=\"chart\""); at != std::string::npos;
       at = html.find("<div class=\"chart\"", at + 1)) {
    ++divs;
  }
  EXPECT_EQ(std::to_string(divs), expected);
  if (c.charts) {
    EXPECT_GT(divs, 0u);
  } else {
    EXPECT_EQ(divs, 0u);
  }
  // A drawn chart holds its canvas.
  EXPECT_EQ(dom.find("<canvas") != std::string::npos, c.charts);
  std::string messages = e2e::read_all(console);
  EXPECT_THAT(messages, Not(HasSubstr("Uncaught")));
  EXPECT_THAT(messages, Not(HasSubstr(":ERROR:CONSOLE")));
#endif
}

std::vector<std::string> ids(const std::vector<std::string>& hosts, const std::vector<std::string>& files) {
  std::vector<std::string> out;
  for (const std::string& h : hosts) {
    for (const std::string& f : files) out.push_back(h + "_" + f);
  }
  return out;
}

const std::vector<std::string> kSamplerIds = {"sysstat", "sysstatM", "lun_stats_vol_vol1_lun0",
                                               "vifstat_vif1", "vifstat_e0b"};

INSTANTIATE_TEST_SUITE_P(
    Reports, ViewPage,
    ::testing::Values(
        // With the host: its system monitor is plotted too.
        Case{"OneControllerOneMinute", {"vw1"}, {"-t", "1"}, Make::kRun, "completed",
             [] {
               std::vector<std::string> v = ids({"vw1"}, kSamplerIds);
               v.push_back("WINHOST_system_perfmon");
               return v;
             }(),
             true},
        Case{"FourControllersOneMinute", {"vw4a", "vw4b", "vw4c", "vw4d"}, {"-t", "1", "-F", "-p"}, Make::kRun,
             "completed", ids({"vw4a", "vw4b", "vw4c", "vw4d"}, kSamplerIds), true},
        // The protocol counters sample every ten seconds here.
        Case{"OneControllerFiveMinutes", {"vw5"}, {"-t", "5", "-F", "-p"}, Make::kRun, "completed",
             [] {
               std::vector<std::string> v = ids({"vw5"}, kSamplerIds);
               v.push_back("vw5_sysstat_1sec");
               v.push_back("vw5_protocol_stats_system_system");
               return v;
             }(),
             true},
        Case{"Interrupted", {"vwint"}, {"-t", "5", "-F", "-p", "-d"}, Make::kInterrupt, "interrupted",
             ids({"vwint"}, {"sysstat", "sysstatM"}), true},
        Case{"Pretend", {"vwx"}, {"-x", "-t", "1"}, Make::kRun, "completed", {}, false},
        Case{"ConfigurationOnly", {"vwc"}, {"-c"}, Make::kRun, "configuration only", {}, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A column of the comparison document.
struct ComparedColumn {
  std::string series, column, unit;
  long long base_samples = 0, new_samples = 0;
  double base_mean = 0, new_mean = 0;
  std::string change;  // the percentage as written, "null" without one
};

std::vector<ComparedColumn> compared_columns(const std::string& json) {
  static const std::regex kColumn(
      "\\{\"series\":\"([^\"]*)\",\"column\":\"([^\"]*)\",\"unit\":\"([^\"]*)\","
      "\"baseline\":\\{\"samples\":([0-9]+),\"mean\":([^,]*),[^}]*\\},"
      "\"new\":\\{\"samples\":([0-9]+),\"mean\":([^,]*),[^}]*\\},\"change_percent\":([^}]*)\\}");
  std::vector<ComparedColumn> out;
  for (std::sregex_iterator m(json.begin(), json.end(), kColumn), end; m != end; ++m) {
    const std::smatch& g = *m;
    out.push_back({g[1], g[2], g[3], std::stoll(g[4]), std::stoll(g[6]), std::stod(g[5]), std::stod(g[7]), g[8]});
  }
  return out;
}

// The units of the columns the simulator's load factor scales (its README).
bool moved_by_load(const std::string& unit) {
  for (const char* u : {"ops/s", "kB/s", "Ops", "kB", "packets"}) {
    if (unit == u) return true;
  }
  return false;
}

// Two runs of the same controller, one option changed between them and its
// workload raised by the simulator's load factor: the comparison names that
// option and no other, puts the rates the factor moves first with the change
// the factor gives, leaves every other column where it was, and its page
// draws every chart.
TEST(ViewCompare, AChangedOptionAndWorkloadAreWhatThePageNames) {
#ifndef ORVEX_VIEW_BINARY
  GTEST_SKIP() << "orvex-view is not built (libjs-dygraphs missing at configure time)";
#else
  if (!fs::exists(kChromium)) GTEST_SKIP() << "chromium is not installed (" << kChromium << ")";
  const char* const host = "vwcmp";
  const std::string kLoad = "1.5";
  const double expected_percent = (std::stod(kLoad) - 1) * 100;
  std::vector<std::string> reports;
  for (const char* value : {"on", "off"}) {
    e2e::Workspace ws(std::string("ViewCompare_") + value);
    sampling_controller(ws, host);
    ws.controller(host).set_answer("options", std::string("nfs.tcp.enable ") + value +
                                                  "\nnfs.v3.enable on\nraid.timeout 24\n");
    if (std::string(value) == "off") ws.controller(host).set_load(kLoad + "\n");
    e2e::RunOptions o = e2e::orvex_options({"-f", host, "-t", "1", "-F"});
    o.timeout_seconds = 540;
    e2e::RunResult r = e2e::run(ws, o);
    ASSERT_FALSE(r.timed_out) << r.err;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    reports.push_back(r.out_bytes);
  }
  e2e::Workspace ws("ViewCompare_Pages");
  ws.write_file("base.out", reports[0]);
  ws.write_file("new.out", reports[1]);
  const std::string dir = ws.path();
  const std::string log = dir + "/view.err";
  int rc = shell(quoted(ORVEX_VIEW_BINARY) + " " + quoted(dir + "/base.out") + " " + quoted(dir + "/new.out") +
                 " --compare -o " + quoted(dir + "/cmp") + " 2> " + quoted(log));
  ASSERT_EQ(rc, 0) << e2e::read_all(log);
  const std::string json = e2e::read_all(dir + "/cmp/compare.json");
  // Exactly the changed command (the tanvel answers it as its controller
  // does), and which lines changed in it.
  std::smatch changed;
  ASSERT_TRUE(std::regex_search(json, changed, std::regex("\"controller\":\"vwcmp\"[^\n]*\"changed\":\\[(.*)\\]\\}")))
      << json.substr(0, 3000);
  const std::string list = changed[1];
  EXPECT_EQ(list,
            "{\"target\":\"vwcmp\",\"command\":\"options\",\"too_large\":false,\"figures_only\":0,"
            "\"removed\":[\"nfs.tcp.enable on\"],\"added\":[\"nfs.tcp.enable off\"]},"
            "{\"target\":\"vwcmp:[TL]:tv1\",\"command\":\"tanvel run tv1 options\",\"too_large\":false,"
            "\"figures_only\":0,\"removed\":[\"nfs.tcp.enable on\"],\"added\":[\"nfs.tcp.enable off\"]}");
  EXPECT_THAT(json, HasSubstr("\"only_in_baseline\":{\"controllers\":[],\"series\":[],\"columns\":[]}"));
  EXPECT_THAT(json, HasSubstr("\"only_in_new\":{\"controllers\":[],\"series\":[],\"columns\":[]}"));

  // The workload: every rate of every sampler by the factor, nothing else.
  const std::vector<ComparedColumn> columns = compared_columns(json);
  ASSERT_FALSE(columns.empty()) << json.substr(0, 3000);
  std::size_t moved = 0, last_moved = 0, first_still = columns.size();
  std::set<std::string> moved_series;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ComparedColumn& c = columns[i];
    const std::string name = c.series + " " + c.column;
    EXPECT_EQ(c.base_samples, c.new_samples) << name;
    EXPECT_GT(c.base_samples, 0) << name;
    if (moved_by_load(c.unit)) {
      ++moved;
      last_moved = i;
      moved_series.insert(c.series);
      ASSERT_NE(c.change, "null") << name;
      // Each figure is rounded to a whole one after scaling.
      EXPECT_NEAR(std::stod(c.change), expected_percent, 1.0) << name;
    } else {
      first_still = std::min(first_still, i);
      EXPECT_EQ(c.new_mean, c.base_mean) << name;
    }
  }
  EXPECT_LT(last_moved, first_still) << "a column the load does not move ranks among those it does";
  EXPECT_LT(first_still, columns.size()) << "no column stayed where it was";
  EXPECT_EQ(moved_series, (std::set<std::string>{"vwcmp_sysstat", "vwcmp_lun_stats_vol_vol1_lun0",
                                                  "vwcmp_vifstat_vif1", "vwcmp_vifstat_e0b"}));
  EXPECT_GE(moved, 10u);
  EXPECT_THAT(json, HasSubstr("the largest change " + columns[0].series + " " + columns[0].column +
                              (expected_percent > 0 ? " +" : " -")));

  const std::string dom_path = dir + "/compare.dom.html";
  const std::string console = dir + "/chromium.err";
  int browser = shell("timeout 180 " + std::string(kChromium) +
                      " --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
                      " --disable-component-update --disable-sync --user-data-dir=" +
                      quoted(dir + "/chromium-profile") + " --enable-logging=stderr --v=0 --dump-dom " +
                      quoted("file://" + dir + "/cmp/compare.html") + " > " + quoted(dom_path) + " 2> " +
                      quoted(console));
  ASSERT_EQ(browser, 0) << e2e::read_all(console);
  const std::string dom = e2e::read_all(dom_path);
  const std::string expected = body_attribute(dom, "data-charts-expected");
  ASSERT_FALSE(expected.empty());
  EXPECT_NE(expected, "0");
  EXPECT_EQ(body_attribute(dom, "data-charts-drawn"), expected) << e2e::read_all(console);
  EXPECT_EQ(body_attribute(dom, "data-script-errors"), "");
  EXPECT_THAT(e2e::read_all(console), Not(HasSubstr("Uncaught")));
  EXPECT_THAT(dom, HasSubstr("<span class=\"added\">+ nfs.tcp.enable off</span>"));
  // The table's first row is the largest change.
  const std::size_t table = dom.find("id=\"column-changes\"");
  ASSERT_NE(table, std::string::npos);
  EXPECT_EQ(dom.find("<tr><td>", table), dom.find("<tr><td>" + columns[0].series + "</td><td>" + columns[0].column +
                                                  "</td>", table));
#endif
}

// orvex-view.exe takes report names as a Windows program must: a pattern
// it expands itself, a folder for the reports in it, a pattern that
// matches nothing as a clear error; and names that read as a fragment or an
// escape give index links that lead to their pages.
TEST(ViewWindows, PatternsAndFoldersNameTheReportsAndEveryLinkLeadsToItsPage) {
  E2E_WINE_ONLY("orvex-view.exe's own expansion of Windows names");
  if (!e2e::windows_build_has("view/orvex-view.exe")) GTEST_SKIP() << "view/orvex-view.exe is not built";
  e2e::Workspace ws("ViewWindows_Names");
  const std::string report =
      "*------------- Orvex v7.33_p1 -------------*\r\nSOURCE_HOST_NAME,    WINHOST\r\n"
      "=-=-=-=-=-= BEGIN Iteration 1 =-=-=-=-=-= Tue Dec 22 08:00:00 GMT 2026\r\n"
      "=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\r\n"
      "=-=-= Orvex Execution Statistics -=-=-=-=\r\n  Total Running Time: 3 seconds\r\n";
  // Prüfung in UTF-8, as Linux names the file; Windows programs see it in
  // their ANSI code page.
  for (const char* name : {"run#1.out", "run%41.out", "Plain.OUT", "Pr\xc3\xbc" "fung.out"}) {
    ws.write_file(std::string("reports/") + name, report);
  }
  ws.write_file("reports/notes.txt", "not a report");
  ws.write_file("empty/.keep", "");
  auto view = [&](std::vector<std::string> args) {
    e2e::RunOptions o;
    o.program = "view/orvex-view.exe";
    o.args = std::move(args);
    o.timeout_seconds = 120;
    return e2e::run(ws, o);
  };
  for (const char* reports : {"reports\\*.out", "reports", "reports\\"}) {
    const std::string out = std::string("idx-") + (std::string(reports) == "reports" ? "folder" : "pattern");
    e2e::RunResult r = view({"-o", out, reports});
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << reports << "\n" << r.err;
    EXPECT_THAT(r.err, HasSubstr("orvex-view: 4 reports; wrote " + out + "/index.html")) << reports;
    for (const char* page : {"run#1.html", "run%41.html", "Plain.html", "Pr\xc3\xbc" "fung.html"}) {
      EXPECT_TRUE(ws.exists(out + "/" + page)) << page;
    }
    const std::string index = ws.read_file(out + "/index.html");
    EXPECT_THAT(index, HasSubstr("<a href=\"./run%231.html\">reports\\run#1.out</a>"));
    EXPECT_THAT(index, HasSubstr("<a href=\"./run%2541.html\">reports\\run%41.out</a>"));
    EXPECT_THAT(index, HasSubstr("<a href=\"./Plain.html\">reports\\Plain.OUT</a>"));
    EXPECT_THAT(index, HasSubstr("<a href=\"./Pr%C3%BCfung.html\">reports\\Pr\xc3\xbc" "fung.out</a>"));
    EXPECT_THAT(index, Not(HasSubstr("notes")));
  }
  struct Refused {
    std::vector<std::string> args;
    const char* message;
  };
  const Refused refused[] = {
      {{"-o", "none", "reports\\none*.out"}, "orvex-view: no report matches reports\\none*.out"},
      {{"empty"}, "orvex-view: no report (*.out) in the folder empty"},
      {{"reports"}, "several reports need -o DIR"},
  };
  for (const Refused& c : refused) {
    e2e::RunResult r = view(c.args);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
  EXPECT_FALSE(ws.exists("none"));
}

}  // namespace
