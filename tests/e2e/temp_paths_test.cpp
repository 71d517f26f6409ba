// A temp folder under a profile with a blank in its name (C:\Users\John
// Smith, "Documents and Settings") gives the report a plain temp folder
// gives, apart from the path and the numbers; orvex-view reads the same
// series out of both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string replaced(std::string text, const std::string& old_text, const std::string& new_text) {
  for (std::size_t at = text.find(old_text); at != std::string::npos;
       at = text.find(old_text, at + new_text.size())) {
    text.replace(at, old_text.size(), new_text);
  }
  return text;
}

// The temp path as TMP, every number as N, a run of blanks as one. The error log copied at the end
// records the lines that ran, where a path with a blank stands in quotes:
// there alone the quotes around a temp path are dropped too.
std::string masked_report(const std::string& text, const std::string& tmp) {
  static const std::regex number("[0-9]+");
  static const std::regex blanks(" +");  // columns widen with their numbers
  static const std::regex logged("^[A-Z][a-z]{2} [A-Z][a-z]{2} N N:N:N GMT N : ");
  static const std::regex quoted_temp_path("[\"'](TMP[^\"']*)[\"']");
  std::string kept;
  bool in_statit = false;
  for (const std::string& line : e2e::lines(replaced(text, tmp, "TMP"))) {
    // The stutter statit takes as many samples as the period holds, one
    // more or fewer under load: its file's banner stays, its body goes.
    if (line.rfind("=-=-=-=-=-= ", 0) == 0) {
      in_statit = line.find("type ") != std::string::npos && line.find("statit.out") != std::string::npos;
    } else if (in_statit) {
      continue;
    }
    std::string masked = std::regex_replace(std::regex_replace(line, number, "N"), blanks, " ");
    if (std::regex_search(masked, logged)) masked = std::regex_replace(masked, quoted_temp_path, "$1");
    // A start the host refused once and that worked when tried again is
    // logged; how often depends on the host's load.
    if (masked.find("Failed to create process to execute command") != std::string::npos) continue;
    kept += masked + "\n";
  }
  return kept;
}

std::string first_difference(const std::string& a, const std::string& b) {
  std::vector<std::string> la = e2e::lines(a), lb = e2e::lines(b);
  for (std::size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    std::string x = i < la.size() ? la[i] : "<none>", y = i < lb.size() ? lb[i] : "<none>";
    if (x != y) return "line " + std::to_string(i + 1) + ":\n  plain: " + x + "\n  blank: " + y;
  }
  return "";
}

// The ids of the series in the viewer's JSON document, in its order.
std::vector<std::string> series_ids(const std::string& json) {
  std::vector<std::string> ids;
  static const std::regex id("\\{\"id\":\"([^\"]*)\",\"target\"");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), id); it != std::sregex_iterator(); ++it) {
    ids.push_back((*it)[1]);
  }
  return ids;
}

std::string interfaces(const std::string& json) {
  std::smatch m;
  return std::regex_search(json, m, std::regex("\"interfaces\":\\[[^\\]]*\\]")) ? m.str() : "";
}

struct Side {
  const char* workspace;
  const char* tmp;     // under Wine
  const char* folder;  // natively, below the workspace
};

TEST(TempPath, ABlankInTheTempPathChangesNeitherTheReportNorTheViewersSeries) {
#ifndef ORVEX_VIEW_BINARY
  GTEST_SKIP() << "orvex-view is not built (libjs-dygraphs missing at configure time)";
#else
  const Side sides[] = {{"TempPath_Plain", "C:\\users\\Public\\Temp\\plain", "home/plain/tmp"},
                        {"TempPath_Blank", "C:\\Users\\John Smith\\AppData\\Local\\Temp",
                         "home/John Smith/tmp"}};
  std::vector<std::unique_ptr<e2e::Workspace>> spaces;
  std::vector<std::string> tmps;
  std::vector<e2e::RunningProgram> programs;
  for (const Side& side : sides) {
    spaces.push_back(std::make_unique<e2e::Workspace>(side.workspace));
    e2e::Workspace& ws = *spaces.back();
    e2e::Controller& c = ws.controller("tp1");
    c.set_licences({"nfs", "iscsi"});
    c.set_vifs({"vif1", "e0b"});
    ws.write_file("controllers/tp1/vif_stat_rounds", "5");
    tmps.push_back(e2e::tier().wine ? std::string(side.tmp) : ws.host_path(side.folder));
    if (!e2e::tier().wine) ws.write_file(std::string(side.folder) + "/keep", "");
    e2e::RunOptions o = e2e::orvex_options({"-f", "tp1", "-t", "1"}, tmps.back());
    // Both at once: each waits out a minute of sampling in real time.
    programs.push_back(e2e::start(ws, o));
  }
  std::vector<std::string> reports;
  std::vector<std::string> jsons;
  for (std::size_t i = 0; i < programs.size(); ++i) {
    e2e::RunResult r = programs[i].wait(400);
    const std::string& tmp = tmps[i];
    ASSERT_FALSE(r.timed_out) << tmp;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Every file of the samplers is typed under its banner, unquoted.
    EXPECT_THAT(r.out, HasSubstr(e2e::separators("=-=-=-=-=-= type ...\\tp1\\sysstat.out\r\n"))) << tmp;
    EXPECT_THAT(r.out, Not(HasSubstr("=-=-=-=-=-= type \""))) << tmp;
    EXPECT_THAT(r.out, HasSubstr(std::string("EXE-TIME of: type ") + tmp)) << tmp;
    reports.push_back(masked_report(r.out, tmp));

    e2e::Workspace& ws = *spaces[i];
    ws.write_file("orvex.out", r.out_bytes);
    const std::string log = ws.path() + "/view.err";
    const std::string line = "'" + std::string(ORVEX_VIEW_BINARY) + "' '" + ws.path() + "/orvex.out' 2> '" +
                             log + "'";
    int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << e2e::read_all(log);
    jsons.push_back(ws.read_file("orvex.json"));
  }
  EXPECT_TRUE(reports[0] == reports[1]) << first_difference(reports[0], reports[1]);

  const std::vector<std::string> plain = series_ids(jsons[0]);
  for (const char* id : {"tp1_sysstat", "tp1_vifstat_vif1", "tp1_vifstat_e0b"}) {
    EXPECT_NE(std::find(plain.begin(), plain.end(), id), plain.end()) << id;
  }
  EXPECT_EQ(series_ids(jsons[1]), plain);
  EXPECT_EQ(interfaces(jsons[0]), "\"interfaces\":[\"vif1\",\"e0b\"]");
  EXPECT_EQ(interfaces(jsons[1]), interfaces(jsons[0]));
#endif
}

}  // namespace
