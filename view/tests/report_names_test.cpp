// Report names as the user means them: a pattern stands for the files it
// matches and a folder for its reports, as a Windows program must expand
// them itself; what gives no report is said.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "report_names.h"

namespace orvex_view {
namespace {

namespace fs = std::filesystem;

TEST(ReportNames, PatternsMatchAsWindowsAndPosixNamesDo) {
  struct Case {
    const char* pattern;
    const char* name;
    bool ignore_case;
    bool match;
  };
  const Case cases[] = {
      {"*.out", "run.out", false, true},
      {"*.out", "run.out.html", false, false},
      {"*.out", "RUN.OUT", false, false},
      {"*.out", "RUN.OUT", true, true},
      {"run?.out", "run1.out", false, true},
      {"run?.out", "run.out", false, false},
      {"*a*b*", "xxaxxbxx", false, true},
      {"*a*b", "ab_a", false, false},
      {"a*", "a", false, true},
      {"*", "", false, true},
      {"?", "", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name, c.ignore_case), c.match) << c.pattern << " " << c.name;
  }
}

// Folder and stem as std::filesystem gives them, in the name's own bytes.
TEST(ReportNames, FolderAndStemOfAName) {
  struct Case {
    const char* name;
    bool windows;
    const char* folder;
    const char* stem;
  };
  const Case cases[] = {
      {"run.out", false, "", "run"},
      {"reports/run.1.out", false, "reports", "run.1"},
      {"/run.out", false, "/", "run"},
      {"reports\\run.out", false, "", "reports\\run"},
      {"reports\\Pr\xfc" "fung.out", true, "reports", "Pr\xfc" "fung"},
      {"C:\\run.out", true, "C:\\", "run"},
      {"C:run.out", true, "C:", "run"},
      {"a/.hidden", false, "a", ".hidden"},
      {"noext", false, "", "noext"},
  };
  for (const Case& c : cases) {
    const NameParts p = name_parts(c.name, c.windows);
    EXPECT_EQ(p.folder, c.folder) << c.name;
    EXPECT_EQ(p.stem, c.stem) << c.name;
  }
}

TEST(ReportNames, FoldersAndPatternsStandForTheReportsTheyHold) {
  const fs::path root = fs::temp_directory_path() / ("orvex_view_names_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "dir" / "d.out");  // a folder, not a report
  fs::create_directories(root / "empty");
  for (const char* name : {"b.out", "A.out", "C.OUT", "c.html", "x*.out"}) std::ofstream(root / "dir" / name) << "x";
  const std::string d = (root / "dir").string() + "/";
  struct Case {
    std::vector<std::string> names;
    bool windows;
    std::vector<std::string> expanded;
    std::string problem;
  };
  const Case cases[] = {
      {{d.substr(0, d.size() - 1)}, false, {d + "A.out", d + "b.out", d + "x*.out"}, ""},
      {{d}, true, {d + "A.out", d + "b.out", d + "C.OUT", d + "x*.out"}, ""},
      {{d + "*.out"}, true, {d + "A.out", d + "b.out", d + "C.OUT", d + "x*.out"}, ""},
      {{d + "?.out"}, false, {d + "A.out", d + "b.out"}, ""},
      {{"-", d + "b.out", d + "[ab].out"}, false, {"-", d + "b.out", d + "[ab].out"}, ""},  // as given
      {{d + "x*.out"}, false, {d + "x*.out"}, ""},  // a file of that very name
      {{d + "x*.out"}, true, {d + "x*.out"}, ""},
      {{d + "none*.out"}, false, {}, "no report matches " + d + "none*.out"},
      {{d + "*.csv"}, true, {}, "no report matches " + d + "*.csv"},
      {{(root / "empty").string()}, false, {}, "no report (*.out) in the folder " + (root / "empty").string()},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = c.names;
    EXPECT_EQ(expand_report_names(&names, c.windows), c.problem) << c.names[0];
    if (c.problem.empty()) {
      EXPECT_EQ(names, c.expanded) << c.names[0];
    }
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace orvex_view
