// Profiles, kernel trace and log capture against the simulator:
// one -t 1 run with both workers, one logs run over three iterations; both
// with hostile names in the listings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Names a listing may hold that must never reach a command line.
// (A blank cannot be one: the listing cuts every line at its first blank.)
const char* const kHostile[] = {"&mkdir owned", "%OS%", "^x", ";mkdir owned", "|x"};

TEST(ProfilesTrace, DomainsOnASingleProcessorAndTraceWithDisks) {
  e2e::Workspace ws("ProfilesTrace_Run");
  e2e::Controller& c = ws.controller("pt1");
  c.set_processors(1);
  c.write_tree_file("/gmon.old", "stale\n");
  for (const char* bad : kHostile) c.write_tree_file(std::string("/gmon") + bad, "x\n");
  for (const char* bad : kHostile) c.write_tree_file(std::string("/etc/log/sktrace") + bad, "x\n");
  e2e::RunOptions o = e2e::orvex_options(
      {"-f", "pt1", "-t", "1", "-P", "flat,kahuna,wafl", "-T", "SK 7 ZARN 4,DISK"});
  o.sim_time_scale = 1;
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // The single-processor warning: once per domain but flat.
  EXPECT_EQ(count_of(r.err, "Warning: Collecting \"kahuna\" profile on single processor filer."), 1u);
  EXPECT_EQ(count_of(r.err, "Warning: Collecting \"wafl\" profile on single processor filer."), 1u);
  EXPECT_THAT(r.err, Not(HasSubstr("\"flat\"")));
  EXPECT_THAT(r.err, HasSubstr("Deleting existing profile file: gmon.old"));
  EXPECT_THAT(r.err, Not(HasSubstr("WARNING: All background threads")));

  // The gmon folder: the information file and one copy per domain, nothing else.
  std::vector<std::string> gmon = entries(ws.path() + "/gmon");
  ASSERT_EQ(gmon.size(), 4u) << testing::PrintToString(gmon);
  EXPECT_EQ(gmon[3], "pt1_1_profile_info.txt");
  const std::regex copy("pt1_[0-9]+_1_gmon(\\.kahuna|\\.wafl)?\\.out");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::regex_match(gmon[i], copy)) << gmon[i];
  // 50 seconds over three domains: each profiled 16 - 5 seconds.
  std::string info = ws.read_file("gmon/pt1_1_profile_info.txt");
  std::regex written("profile written to /gmon[.a-z]*\\.out \\(([0-9]+)");
  int domains = 0;
  for (std::sregex_iterator it(info.begin(), info.end(), written), end; it != end; ++it) {
    int seconds = std::stoi((*it)[1]);
    EXPECT_GE(seconds, 11) << info;
    EXPECT_LE(seconds, 14) << info;
    ++domains;
  }
  EXPECT_EQ(domains, 3) << info;
  // Copied files are gone from the controller; the hostile ones were left alone.
  EXPECT_FALSE(c.tree_file_exists("/gmon.out"));
  EXPECT_FALSE(c.tree_file_exists("/gmon.old"));
  EXPECT_TRUE(c.tree_file_exists("/gmon&mkdir owned"));

  // The trace folder: the dump, the information file and both disk files.
  std::vector<std::string> top = entries(ws.path());
  std::vector<std::string> traces;
  for (const std::string& e : top) {
    if (e.rfind("pt1_ITR_1_", 0) == 0) traces.push_back(e);
    EXPECT_EQ(e.find("owned"), std::string::npos) << e;
  }
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_THAT(entries(ws.path() + "/" + traces[0]),
              testing::ElementsAre("pt1_1_sktrace_orvex", "sktrace_disk_list.txt",
                                   "sktrace_info.txt", "sktrace_sysconfig.txt"));
  EXPECT_THAT(ws.read_file(traces[0] + "/pt1_1_sktrace_orvex"), HasSubstr("module SK level 7"));
  // Only the module words were disabled: no level was taken for a module.
  EXPECT_THAT(r.out, Not(HasSubstr("is not enabled")));
  EXPECT_THAT(r.out, Not(HasSubstr("usage: trace")));
  // The disk files are typed before the information file.
  std::size_t sysconfig = r.out.find(e2e::separators("\\sktrace_sysconfig.txt"));
  std::size_t disks = r.out.find(e2e::separators("\\sktrace_disk_list.txt"));
  std::size_t trace_info = r.out.find(e2e::separators("\\sktrace_info.txt"));
  ASSERT_NE(trace_info, std::string::npos);
  EXPECT_LT(sysconfig, disks);
  EXPECT_LT(disks, trace_info);
  EXPECT_THAT(r.err, HasSubstr("skrace data for iteration 1 successfully saved in '" + e2e::separators(".\\") +
                               traces[0]));
}

// The gmon and trace folders are made below the working folder whatever its
// name: blanks and "&" must not split the commands that make and fill them.
TEST(ProfilesTrace, FoldersBelowAWorkingFolderWithBlankAndAmpersand) {
  e2e::Workspace ws("ProfilesTrace_Jane Doe & Co");
  ws.controller("pj1");
  e2e::RunOptions o =
      e2e::orvex_options({"-f", "pj1", "-F", "-q", "-t", "1", "-P", "flat", "-T", "SK 7"});
  o.sim_time_scale = 1;
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> gmon = entries(ws.path() + "/gmon");
  ASSERT_EQ(gmon.size(), 2u) << testing::PrintToString(gmon);
  EXPECT_EQ(gmon[1], "pj1_1_profile_info.txt");
  std::vector<std::string> traces;
  for (const std::string& e : entries(ws.path())) {
    if (e.rfind("pj1_ITR_1_", 0) == 0) traces.push_back(e);
  }
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_THAT(entries(ws.path() + "/" + traces[0]),
              testing::ElementsAre("pj1_1_sktrace_orvex", "sktrace_info.txt"));
  EXPECT_FALSE(ws.exists("Co"));
}

TEST(ProfilesTrace, ManyDomainsAreEachProfiledForAtLeastASecond) {
  e2e::Workspace ws("ProfilesTrace_ManyDomains");
  ws.controller("pm1");
  // 50 seconds over ten domains leaves 5 - 5 seconds each.
  e2e::RunOptions o = e2e::orvex_options(
      {"-f", "pm1", "-t", "1", "-q", "-P", "d0,d1,d2,d3,d4,d5,d6,d7,d8,d9"});
  o.sim_time_scale = 1;
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string info = ws.read_file("gmon/pm1_1_profile_info.txt");
  std::regex written("profile written to /gmon\\.d[0-9]\\.out \\(([0-9.]+) seconds");
  int domains = 0;
  for (std::sregex_iterator it(info.begin(), info.end(), written), end; it != end; ++it) {
    EXPECT_GE(std::stod((*it)[1]), 1.0) << info;
    ++domains;
  }
  EXPECT_EQ(domains, 10) << info;
  EXPECT_EQ(entries(ws.path() + "/gmon").size(), 11u);
}

TEST(ProfilesTrace, ATraceWorkerEndedAtTheLimitLeavesNoTraceRunning) {
  e2e::Workspace ws("ProfilesTrace_HungTrace");
  e2e::Controller& c = ws.controller("ph1");
  c.hang("trace dump*");
  e2e::RunOptions o = e2e::orvex_options({"-f", "ph1", "-t", "1", "-T", "SK 7"});
  // Its clients are ended with their trees: on a host of its own.
  e2e::isolate_run(o, "profiles-hung-trace");
  o.sim_time_scale = 0.1;
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("WARNING: All background threads have not yet returned."));
  // The simulator keeps a running trace as this state file.
  EXPECT_FALSE(ws.exists("controllers/ph1/state/trace"));
  EXPECT_THAT(r.err, HasSubstr("skrace data for iteration 1 successfully saved"));
}

TEST(ControllerLogs, ThirdIterationOnlyAHundredLastFirstHostileNamesSkipped) {
  e2e::Workspace ws("ControllerLogs_Run");
  e2e::Controller& c = ws.controller("lg1");
  for (int i = 0; i < 150; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "log%03d", i);
    c.write_etc(std::string("log/") + name, std::string("line of ") + name + "\n");
  }
  for (const char* bad : kHostile) c.write_etc(std::string("log/") + bad, "x\n");
  e2e::RunOptions o = e2e::orvex_options({"-f", "lg1", "-t", "0", "-I", "-i", "3", "-L"});
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "Note: Only first 100 log files read"), 1u);
  // The poststats catalogue reads a few logs of its own (ems, backup).
  std::vector<std::string> read;
  const std::string banner = "POSTSTATS =-=-=-=-=-= rdfile /etc/log/";
  for (const std::string& line : e2e::lines(r.out)) {
    std::size_t at = line.find(banner);
    if (at == std::string::npos) continue;
    std::string name = line.substr(at + banner.size());
    if (name != "ems" && name != "backup") read.push_back(name);
  }
  // Read once over three iterations. The listing is sorted, "messages" after
  // log149: the first 100 are log000 to log099.
  ASSERT_EQ(read.size(), 100u);
  EXPECT_EQ(read.front(), "log099");
  EXPECT_EQ(read.back(), "log000");
  EXPECT_THAT(r.out, HasSubstr("line of log042"));
  for (const std::string& e : entries(ws.path())) EXPECT_EQ(e.find("owned"), std::string::npos) << e;
}

}  // namespace

// A log's name goes only into the controller's rdfile: names no Windows
// file could have are read all the same, a name that would change the
// command line is skipped with its warning.
TEST(ControllerLogs, NamesWindowsCannotHoldAreReadUnsafeOnesSkipped) {
  e2e::Workspace ws("ControllerLogs_Names");
  e2e::Controller& c = ws.controller("lg2");
  for (const char* name : {"auditlog", "backup", "con", "ems", "p%path%q", "trail.", "x..y"}) {
    c.write_etc(std::string("log/") + name, std::string("content of ") + name + "\n");
  }
  c.write_etc("log/a.dir/inner", "inner\n");
  e2e::RunOptions o = e2e::orvex_options({"-f", "lg2", "-t", "0", "-L"});
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> read;
  const std::string banner = "POSTSTATS =-=-=-=-=-= rdfile /etc/log/";
  for (const std::string& line : e2e::lines(r.out)) {
    std::size_t at = line.find(banner);
    if (at != std::string::npos) read.push_back(line.substr(at + banner.size()));
  }
  // The poststats catalogue reads ems and backup itself first; the log
  // capture then reads the listing last first.
  const std::vector<std::string> logs = {"x..y", "trail.", "messages", "ems",
                                         "con",  "backup", "auditlog", "a.dir"};
  ASSERT_GE(read.size(), logs.size());
  EXPECT_EQ(std::vector<std::string>(read.end() - logs.size(), read.end()), logs);
  EXPECT_EQ(std::count(read.begin(), read.end(), "p%path%q"), 0);
  for (const char* name : {"auditlog", "con", "trail.", "x..y"}) {
    EXPECT_THAT(r.out, HasSubstr(std::string("content of ") + name)) << name;
  }
  EXPECT_THAT(r.out, HasSubstr("WARNING: Skipping unsafe file name in listing of /etc/log on lg2: "
                               "p%path%q"));
  EXPECT_THAT(r.out, Not(HasSubstr("content of p%path%q")));
  EXPECT_THAT(r.out, Not(HasSubstr("WARNING: Skipping unsafe file name in listing of /etc/log on "
                                   "lg2: con")));
}
