// docs/report-format.md against a real report: every banner form and JSON
// field it names occurs in a run of the demo controller, and the report
// holds no banner form the document leaves out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "orvex_options.h"

namespace {

namespace fs = std::filesystem;

// The lines of the document's fenced block of that name.
std::vector<std::string> fenced_block(const std::string& doc, const std::string& name) {
  std::vector<std::string> lines;
  const std::string start = "```" + name + "\n";
  std::size_t at = doc.find(start);
  if (at == std::string::npos) return lines;
  std::size_t end = doc.find("\n```", at + start.size());
  std::istringstream block(doc.substr(at + start.size(), end - at - start.size()));
  for (std::string line; std::getline(block, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// "<A|B>" stands for one of the words, any other "<...>" for any text.
std::regex form_regex(const std::string& form) {
  std::string pattern;
  for (std::size_t i = 0; i < form.size(); ++i) {
    char c = form[i];
    if (c == '<') {
      std::size_t close = form.find('>', i);
      std::string inside = form.substr(i + 1, close - i - 1);
      pattern += inside.find('|') != std::string::npos ? "(" + inside + ")" : std::string(".+");
      i = close;
    } else if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
      pattern += std::string("\\") + c;
    } else {
      pattern += c;
    }
  }
  return std::regex(pattern);
}

TEST(ReportFormat, TheDocumentNamesEveryBannerFormAndJsonFieldOfADemoRun) {
#ifndef ORVEX_VIEW_BINARY
  GTEST_SKIP() << "orvex-view is not built (libjs-dygraphs missing at configure time)";
#else
  const std::string doc = e2e::read_all(e2e::source_dir() + "/docs/report-format.md");
  const std::vector<std::string> forms = fenced_block(doc, "banner-forms");
  const std::vector<std::string> fields = fenced_block(doc, "json-fields");
  ASSERT_FALSE(forms.empty());
  ASSERT_FALSE(fields.empty());

  e2e::Workspace ws("ReportFormat_Demo");
  fs::copy(e2e::source_dir() + "/demo/controllers/filer1", ws.controllers_path() + "/filer1",
           fs::copy_options::recursive);
  // Two iterations, so that the iteration banners are there too, and an
  // excluded command, so that the problem lists have an entry; the
  // host's monitors would sample for a real minute.
  e2e::RunResult r = e2e::run(ws, e2e::orvex_options({"-f", "filer1", "-t", "1", "-i", "2", "-I", "-F", "-E", "snap sched"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Its open-ended sampler is ended with the period, not left sampling.
  EXPECT_EQ(e2e::processes_left(ws), std::vector<std::string>{});

  std::vector<std::regex> patterns;
  for (const std::string& form : forms) patterns.push_back(form_regex(form));
  std::vector<bool> seen(forms.size(), false);
  for (const std::string& line : e2e::lines(r.out)) {
    if (line.rfind("=-=", 0) != 0) continue;
    bool known = false;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      if (std::regex_match(line, patterns[i])) seen[i] = known = true;
    }
    EXPECT_TRUE(known) << "a banner the document leaves out: " << line;
  }
  for (std::size_t i = 0; i < forms.size(); ++i) {
    EXPECT_TRUE(seen[i]) << "a documented banner form the report does not hold: " << forms[i];
  }

  ws.write_file("orvex.out", r.out_bytes);
  const std::string command = std::string("'") + ORVEX_VIEW_BINARY + "' '" + ws.path() +
                              "/orvex.out' -o '" + ws.path() + "/view' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string json = ws.read_file("view/orvex.json");
  ASSERT_FALSE(json.empty());
  for (const std::string& row : fields) {
    const std::string name = row.substr(0, row.find(' '));
    EXPECT_NE(json.find("\"" + name + "\":"), std::string::npos)
        << "a documented JSON field orvex-view does not write: " << name;
  }

  // The export's families, their units and labels, both ways.
  const std::string export_command = std::string("'") + ORVEX_VIEW_BINARY + "' --openmetrics '" + ws.path() +
                                     "/orvex.om' '" + ws.path() + "/orvex.out' > /dev/null 2>&1";
  ASSERT_EQ(std::system(export_command.c_str()), 0);
  // family -> unit ("-": none); the host's monitors sample only without -I.
  std::map<std::string, std::string> documented, host_monitors;
  for (const char* block : {"openmetrics-families", "openmetrics-host-families"}) {
    for (const std::string& row : fenced_block(doc, block)) {
      std::istringstream words(row);
      std::string name, type, unit;
      words >> name >> type >> unit;
      (std::string(block) == "openmetrics-families" ? documented : host_monitors)[name] = unit;
    }
  }
  ASSERT_FALSE(host_monitors.empty());
  std::set<std::string> documented_labels;
  for (const std::string& row : fenced_block(doc, "openmetrics-labels")) documented_labels.insert(row.substr(0, row.find(' ')));
  ASSERT_FALSE(documented.empty());
  ASSERT_FALSE(documented_labels.empty());
  std::map<std::string, std::string> exported;
  std::set<std::string> labels;
  for (const std::string& line : e2e::lines(ws.read_file("orvex.om"))) {
    std::istringstream words(line);
    std::string hash, what, name, unit;
    words >> hash >> what >> name >> unit;
    if (hash == "#" && what == "TYPE") exported.emplace(name, "-");
    if (hash == "#" && what == "UNIT") exported[name] = unit;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t open = line.find('{');
    for (std::size_t at = open; at != std::string::npos && line[at] != '}';) {
      const std::size_t eq = line.find("=\"", at);
      labels.insert(line.substr(at + 1, eq - at - 1));
      // Past the value: its quotes, with \" and \\ inside.
      std::size_t end = eq + 2;
      while (line[end] != '"') end += line[end] == '\\' ? 2 : 1;
      at = end + 1;
    }
  }
  for (const auto& [name, unit] : exported) {
    const std::string* doc_unit = documented.count(name)      ? &documented[name]
                                  : host_monitors.count(name) ? &host_monitors[name]
                                                              : nullptr;
    EXPECT_TRUE(doc_unit) << "a family the document leaves out: " << name;
    if (doc_unit) {
      EXPECT_EQ(*doc_unit, unit) << "the unit of " << name;
    }
  }
  for (const auto& [name, unit] : documented) {
    EXPECT_EQ(exported.count(name), 1u) << "a documented family the demo's export does not hold: " << name;
  }
  EXPECT_EQ(labels, documented_labels);
#endif
}

}  // namespace
