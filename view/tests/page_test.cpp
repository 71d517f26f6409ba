// The pages as a browser shows them: whatever text a report holds, it
// reaches the page as text, never as markup or script.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "browser.h"
#include "viewer.h"

namespace orvex_view {
namespace {

namespace fs = std::filesystem;
using orvex_view_test::body_attribute;
using orvex_view_test::dump_dom;

// Marks the page when it runs: the mark must never appear.
const std::string kPayload = "<img src=x onerror=document.body.setAttribute('data-injected','1')>";

// Host, target, file, instance, column, unit group and a command of each
// table of problems all carry markup.
std::string hostile_report() {
  const std::string& p = kPayload;
  const std::string at = "Tue Dec 22 11:00:03 GMT 2026 : ";
  const std::string rsh = "cmd /C \"rsh.exe c1 -l root -n \" ";
  return "*------------- Orvex v7.33_p1 -------------*\n"
         "SOURCE_HOST_NAME,    " + p + "\n"
         "SAMPLE_INTERVAL,    1\n"
         "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c1" + p + "\n"
         "=-=-=-=-=-= PERF c1" + p + " POSTSTATS =-=-=-=-=-= type ...\\c1" + p + "\\lun" + p + ".out\n"
         "Begin: Tue Dec 22 11:00:00 GMT 2026 \n"
         "path\tread " + p + "\twrite\n"
         "\t" + p + "\tkB/s\n" +
         p + "\t10\t20\n" + p + "\t11\t21\n"
         "Begin: Tue Dec 22 11:00:02 GMT 2026 \n"
         "=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\n" +
         // failed: its standard error follows it
         at + rsh + "df " + p + " \" 2>>err\" \n" + "df: " + p + " not found\n" +
         at + "Command excluded: " + rsh + "vol " + p + " \" 2>>err\" \n" +
         // timed out
         at + rsh + "hangs " + p + " \" 2>>err\" \n" + at + "WARNING: Timed out on command: hangs \n" + at +
         "Successfully killed process tree at root PID: 77 " + p + " \n" +
         at + "=== Report of Commands that took longer than 60 seconds to execute === \n" + at +
         "Host\t\tIteration\t\tTotal_Time\t\tCommand \n" + at + "c1\t\t1\t\t70s\t\tslow " + p + " \n" + at +
         "=== End Command Report === \n" +
         at + "Ended the process tree of a hung background command at PID 9 ('stat " + p + "' on c1" + p + ") \n" +
         "=-=-= Orvex Execution Statistics -=-=-=-=\n  Total Running Time: 3 seconds\n";
}

TEST(Page, MarkupInAReportStaysText) {
  if (!orvex_view_test::have_chromium()) GTEST_SKIP() << "chromium is not installed";
  const fs::path dir = fs::temp_directory_path() / ("orvex_view_page_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "hostile.out", std::ios::binary) << hostile_report();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_EQ(run_viewer({(dir / "hostile.out").string()}, out, err), 0);
  std::fclose(out);
  std::fclose(err);
  // Not one copy of the markup as it stands, even where no script runs it.
  const std::string html = orvex_view_test::slurp(dir / "hostile.html");
  EXPECT_EQ(html.find(kPayload), std::string::npos);

  orvex_view_test::Dom d = dump_dom(dir / "hostile.html", dir / "browser");
  ASSERT_EQ(d.status, 0) << d.console;
  const std::string expected = body_attribute(d.dom, "data-charts-expected");
  ASSERT_NE(expected, "0");
  EXPECT_EQ(body_attribute(d.dom, "data-charts-drawn"), expected) << d.console;
  EXPECT_EQ(body_attribute(d.dom, "data-script-errors"), "");
  EXPECT_EQ(body_attribute(d.dom, "data-injected"), "");
  // The serialised DOM escapes text; an element made from the report
  // would show as a tag.
  EXPECT_EQ(d.dom.find("<img"), std::string::npos);
  // The chart's own title and axis label carry the text, as text.
  EXPECT_NE(d.dom.find("dygraph-title\">c1&lt;img src=x onerror="), std::string::npos);
  EXPECT_NE(d.dom.find("dygraph-ylabel\">&lt;img src=x onerror="), std::string::npos);
  // Each table of problems lists its command, as text.
  const std::pair<const char*, const char*> tables[] = {
      {"failed", "df"}, {"excluded", "vol"}, {"timed-out", "hangs"}, {"long-running", "slow"}, {"workers-ended", "stat"}};
  for (const auto& [table, command] : tables) {
    const std::size_t begin = d.dom.find(std::string("<details id=\"") + table + "\"");
    ASSERT_NE(begin, std::string::npos) << table;
    const std::string part = d.dom.substr(begin, d.dom.find("</details>", begin) - begin);
    EXPECT_NE(part.find(": 1</summary>"), std::string::npos) << part;
    EXPECT_NE(part.find(std::string("<td>") + command + " &lt;img src=x onerror="), std::string::npos) << part;
  }
  fs::remove_all(dir);
}

// Two controllers, one file plotted and one not.
const char* const kTwoTargets =
    "*------------- Orvex v7.33_p1 -------------*\n"
    "SOURCE_HOST_NAME,    WINHOST\nSAMPLE_INTERVAL,    1\n"
    "FILEROS,\tc1,\tVALDOS7.2.3\nFILEROS,\tc2,\tVALDOS7.2.3\n"
    "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\sysstatM.out\n"
    "Begin: Tue Dec 22 11:00:00 GMT 2026 \n  ANY  AVG  ops/s\n  40%  20%  7\n  50%  25%  9\n  45%  30%  8\n"
    "--\nSummary Statistics (3 samples 1 secs/avg)\n       ANY  AVG  ops/s\nMin  40%  20%  7\n"
    "Begin: Tue Dec 22 11:00:03 GMT 2026 \n"
    "=-=-=-=-=-= PERF c2 POSTSTATS =-=-=-=-=-= type ...\\c2\\statit.out\nHostname: c2\n"
    "=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\n"
    "=-=-= Orvex Execution Statistics -=-=-=-=\n  Total Running Time: 3 seconds\n";

TEST(Page, ContentsSummaryLegendsAndFiguresOfEachChart) {
  if (!orvex_view_test::have_chromium()) GTEST_SKIP() << "chromium is not installed";
  const fs::path dir = fs::temp_directory_path() / ("orvex_view_read_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "two.out", std::ios::binary) << kTwoTargets;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_EQ(run_viewer({(dir / "two.out").string()}, out, err), 0);
  std::fclose(out);
  std::fclose(err);
  orvex_view_test::Dom d = dump_dom(dir / "two.html", dir / "browser");
  ASSERT_EQ(d.status, 0) << d.console;
  ASSERT_EQ(body_attribute(d.dom, "data-charts-expected"), "2");
  EXPECT_EQ(body_attribute(d.dom, "data-charts-drawn"), "2") << d.console;
  const std::string& dom = d.dom;
  const char* const wanted[] = {
      "<p id=\"summary-line\">2 controllers, 2 sampler files, 2 charts; 1 file not plotted or not wholly</p>",
      "<a href=\"#target-0\">c1</a>: <a href=\"#chart-0\">sysstatM.out (%)</a> <a href=\"#chart-1\">sysstatM.out "
      "(/s)</a>",
      "<h3 id=\"target-0\">c1</h3>",
      // min, mean, max and samples of each column, under its chart, and the
      // sampler's own summary
      "<th>samples</th><th>sampler's Min</th></tr>",
      "<tr><td>ANY</td><td>40</td><td>45</td><td>50</td><td>3</td><td>40</td></tr>",
      "<tr><td>AVG</td><td>20</td><td>25</td><td>30</td><td>3</td><td>20</td></tr>",
      // a button per line, after the legend under the plot
      "<button type=\"button\" aria-pressed=\"true\">ANY</button><button type=\"button\" "
      "aria-pressed=\"true\">AVG</button>",
  };
  for (const char* w : wanted) EXPECT_NE(dom.find(w), std::string::npos) << w;
  // The legend is beside the plot's own box, not inside it.
  std::size_t legend = dom.find("<div class=\"chart-legend\">");
  std::size_t chart = dom.find("<div class=\"chart\" id=\"chart-0\"");
  ASSERT_NE(legend, std::string::npos);
  ASSERT_NE(chart, std::string::npos);
  EXPECT_EQ(dom.find("class=\"dygraph-legend\""), std::string::npos);  // the floating one over the plot
  EXPECT_LT(chart, legend);
  EXPECT_NE(dom.find("ANY", legend), std::string::npos);
  fs::remove_all(dir);
}

// Report files whose names read as a scheme, a fragment or an escape: each
// link of the index, as the browser resolves it, is a file and opens that
// report's own page.
TEST(Page, IndexLinksOfHostileFileNamesOpenTheirPages) {
  if (!orvex_view_test::have_chromium()) GTEST_SKIP() << "chromium is not installed";
  const fs::path dir = fs::temp_directory_path() / ("orvex_view_links_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "reports");
  const std::vector<std::pair<std::string, std::string>> reports = {
      {"javascript:alert(1).out", "HOSTJS"}, {"run#1.out", "HOSTHASH"}, {"run%41.out", "HOSTPERCENT"}};
  for (const auto& [name, host] : reports) {
    std::string text = kTwoTargets;
    text.replace(text.find("WINHOST"), 7, host);
    std::ofstream(dir / "reports" / name, std::ios::binary) << text;
  }
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  // The folder stands for its reports.
  ASSERT_EQ(run_viewer({"-o", (dir / "pages").string(), (dir / "reports").string()}, out, err), 0);
  std::fclose(out);
  std::fclose(err);

  // The index as the browser reads it, with a script added to a copy of it
  // that writes down where each link leads.
  std::string index = orvex_view_test::slurp(dir / "pages" / "index.html");
  index.insert(index.rfind("</body>"),
               "<script>for (const a of document.querySelectorAll('#runs a')) { const p = document.createElement('p');"
               " p.className = 'resolved'; p.setAttribute('data-protocol', a.protocol);"
               " p.setAttribute('data-report', a.textContent); p.textContent = a.href; document.body.append(p); }"
               "</script>");
  std::ofstream(dir / "pages" / "links.html", std::ios::binary) << index;
  orvex_view_test::Dom d = dump_dom(dir / "pages" / "links.html", dir / "browser");
  ASSERT_EQ(d.status, 0) << d.console;
  // <p class="resolved" data-protocol="P" data-report="R">URL</p>
  auto between = [&](std::size_t* at, const std::string& before, const std::string& after) {
    std::size_t begin = d.dom.find(before, *at);
    if (begin == std::string::npos) return std::string();
    begin += before.size();
    *at = d.dom.find(after, begin);
    return d.dom.substr(begin, *at - begin);
  };
  std::size_t links = 0;
  for (std::size_t at = d.dom.find("<p class=\"resolved\""); at != std::string::npos;
       at = d.dom.find("<p class=\"resolved\"", at), ++links) {
    const std::string protocol = between(&at, "data-protocol=\"", "\"");
    const std::string report = between(&at, "data-report=\"", "\"");
    const std::string url = between(&at, ">", "</p>");
    EXPECT_EQ(protocol, "file:") << report;
    std::string host;
    for (const auto& [name, h] : reports) {
      if (report == (dir / "reports" / name).string()) host = h;
    }
    ASSERT_FALSE(host.empty()) << report;
    orvex_view_test::Dom page = orvex_view_test::dump_dom_url(url, dir / ("browser-" + host));
    EXPECT_EQ(page.status, 0) << page.console;
    EXPECT_NE(page.dom.find("<title>orvex: " + host + ", "), std::string::npos) << url << "\n" << page.dom.substr(0, 300);
  }
  EXPECT_EQ(links, reports.size()) << d.dom.substr(0, 3000);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvex_view
