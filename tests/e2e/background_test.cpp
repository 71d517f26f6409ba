// The background samplers at -t 1: every sampler's file typed
// into its controller's POSTSTATS section in start order with its stamps,
// a sampler that never ends warned about and ended within the limit, and
// many controllers at once with nothing dropped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

const char* const kWarning =
    "WARNING: All background threads have not yet returned. Attempting to kill those still running...";

// One typed file of a POSTSTATS section: its name and the lines that the
// type command printed.
struct Typed {
  std::string file;
  std::vector<std::string> lines;
};

// The samplers' files typed into the controller's POSTSTATS section, in order.
std::vector<Typed> typed_files(const std::string& out, const std::string& controller) {
  std::vector<std::string> all = e2e::lines(out);
  const std::string begin = "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= " + controller;
  const std::string end = "=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= " + controller;
  const std::string type_banner = " =-=-=-=-=-= type ";
  const std::string folder = e2e::separators("\\" + controller + "\\");
  std::vector<Typed> typed;
  bool inside = false;
  Typed* current = nullptr;
  for (const std::string& line : all) {
    if (line == begin) inside = true;
    if (!inside) continue;
    if (line == end) break;
    std::size_t banner = line.find(type_banner);
    if (banner != std::string::npos) {
      std::size_t at = line.find(folder, banner);
      if (at != std::string::npos) {
        std::string file = line.substr(at + folder.size());
        current = nullptr;
        // The stats instance's dump shares the section; it is not a sampler's.
        if (file == "stats.out") continue;
        typed.push_back({file, {}});
        current = &typed.back();
        continue;
      }
    }
    // A command's closing lines end the file's text.
    if (line.rfind("EXE-TIME", 0) == 0 || line.rfind("ORVEX_EPOCH:", 0) == 0 ||
        line.find(" =-=-=-=-=-= ") != std::string::npos) {
      current = nullptr;
      continue;
    }
    if (current != nullptr) current->lines.push_back(line);
  }
  // The command form's own empty line after the text.
  for (Typed& t : typed) {
    while (!t.lines.empty() && t.lines.back().empty()) t.lines.pop_back();
  }
  return typed;
}

std::vector<std::string> names(const std::vector<Typed>& typed) {
  std::vector<std::string> out;
  for (const Typed& t : typed) out.push_back(t.file);
  return out;
}

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  int n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

int count_containing(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// A controller with every sampler: stats (its release), iscsi, the interfaces.
void sampling_controller(e2e::Workspace& ws, const std::string& host,
                         const std::vector<std::string>& vifs, int vif_rounds) {
  e2e::Controller& c = ws.controller(host);
  c.set_licences({"nfs", "iscsi"});
  c.set_vifs(vifs);
  if (vif_rounds > 0) {
    ws.write_file("controllers/" + host + "/vif_stat_rounds", std::to_string(vif_rounds));
  }
}

const std::regex kStamp("[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT [0-9]{4} ?");

bool is_stamp_line(const std::string& line, const std::string& word) {
  return line.rfind(word, 0) == 0 && std::regex_match(line.substr(word.size()), kStamp);
}

TEST(Background, EverySamplersFileIsTypedInStartOrderWithItsStamps) {
  e2e::Workspace ws("Background_StartOrder");
  sampling_controller(ws, "bgorder", {"vif0", "e0b"}, 5);
  e2e::RunOptions o = e2e::orvex_options({"-f", "bgorder", "-t", "1", "-F", "-p"});
  o.sim_time_scale = 0.01;
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("WARNING")));
  EXPECT_THAT(r.out, HasSubstr("=-= Orvex Execution Statistics"));

  std::vector<Typed> typed = typed_files(r.out, "bgorder");
  ASSERT_THAT(names(typed), ElementsAreArray({"sysstat.out", "sysstatM.out", "protocol_stats.out",
                                              "lun_stats.out", "vifstat_vif0.out",
                                              "vifstat_e0b.out", "statit.out"}));
  // Each command worker's file: a stamp, the command's own output, a stamp.
  for (std::size_t i = 0; i + 1 < typed.size(); ++i) {
    const std::vector<std::string>& lines = typed[i].lines;
    ASSERT_GE(lines.size(), 3u) << typed[i].file;
    EXPECT_TRUE(is_stamp_line(lines.front(), "Begin: ")) << typed[i].file << ": " << lines.front();
    EXPECT_TRUE(is_stamp_line(lines.back(), "Begin: ")) << typed[i].file << ": " << lines.back();
  }
  EXPECT_THAT(typed[0].lines, testing::Contains(HasSubstr("Summary Statistics (58 samples 1 secs/avg)")));
  EXPECT_THAT(typed[4].lines, testing::Contains("Virtual interface (trunk) vif0"));

  // statit: the first half (0 seconds at -t 1), the separator, slices from 1.
  const std::vector<std::string>& statit = typed[6].lines;
  ASSERT_GE(statit.size(), 4u);
  EXPECT_EQ(statit[0], "---- statit first 1/2 --- 0 seconds ---- ");
  EXPECT_TRUE(is_stamp_line(statit[1], "Begin: ")) << statit[1];
  std::vector<int> slices;
  for (const std::string& line : statit) {
    std::smatch m;
    static const std::regex title("---- statit --- ([0-9]+) ---- ?");
    if (std::regex_match(line, m, title)) slices.push_back(std::stoi(m[1]));
  }
  ASSERT_FALSE(slices.empty());
  for (std::size_t i = 0; i < slices.size(); ++i) EXPECT_EQ(slices[i], static_cast<int>(i) + 1);
  EXPECT_LE(slices.size(), 27u);
  EXPECT_EQ(count_prefix(statit, "... "), 1);
  // Every report that began also ended: two stamps and the simulator's Elapsed line.
  EXPECT_EQ(count_prefix(statit, "End: "), static_cast<int>(slices.size()) + 1);
  EXPECT_EQ(count_containing(statit, " Elapsed: "), static_cast<int>(slices.size()) + 1);
}

// How the sampling wait ends: an open-ended sampler (vif stat has no count)
// is ended as planned once the counted ones are done, with its closing
// stamp and no warning; a counted sampler that hangs is warned about and
// ended at the limit of one and a half periods.
struct WaitCase {
  const char* name;
  bool counted_hangs;
};

void PrintTo(const WaitCase& k, std::ostream* os) { *os << k.name; }

class SamplingWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(SamplingWaitTest, EndsAsPlannedOrAtTheLimit) {
  const WaitCase& k = GetParam();
  e2e::Workspace ws(std::string("Background_Wait_") + k.name);
  // vif stat runs until its client is ended unless the counted one hangs.
  sampling_controller(ws, "bghung", {"vif0"}, k.counted_hangs ? 5 : 0);
  if (k.counted_hangs) ws.controller("bghung").hang("sysstat -M*");
  e2e::RunOptions o = e2e::orvex_options({"-f", "bghung", "-t", "1", "-F", "-p"});
  // Its clients are ended with their trees: on a host of its own.
  e2e::isolate_run(o, std::string("background-") + k.name);
  o.sim_time_scale = 0.1;
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  SCOPED_TRACE("standard error:\n" + r.err);
  EXPECT_THAT(r.out, HasSubstr("=-= Orvex Execution Statistics"));

  std::vector<Typed> typed = typed_files(r.out, "bghung");
  ASSERT_THAT(names(typed), ElementsAreArray({"sysstat.out", "sysstatM.out", "protocol_stats.out",
                                              "lun_stats.out", "vifstat_vif0.out", "statit.out"}));
  const std::vector<std::string>& vif = typed[4].lines;
  ASSERT_GE(vif.size(), 5u);
  EXPECT_TRUE(is_stamp_line(vif[0], "Begin: ")) << vif[0];
  EXPECT_EQ(vif[1], "Virtual interface (trunk) vif0");
  // Whether ended as planned or by its count, the sampler closes its file.
  EXPECT_EQ(count_prefix(vif, "Begin: "), 2);
  EXPECT_TRUE(is_stamp_line(vif.back(), "Begin: ")) << vif.back();
  EXPECT_EQ(count_prefix(typed[0].lines, "Begin: "), 2);

  std::smatch waiting, woke;
  const std::regex wait_line("(\\d\\d):(\\d\\d):(\\d\\d) GMT \\d{4} : Itr: 1 Waiting on the completion");
  const std::regex woke_line("(\\d\\d):(\\d\\d):(\\d\\d) GMT \\d{4} : Itr: 1 Main thread woke!");
  ASSERT_TRUE(std::regex_search(r.out, waiting, wait_line));
  ASSERT_TRUE(std::regex_search(r.out, woke, woke_line));
  auto seconds = [](const std::smatch& m) {
    return std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
  };
  int waited = (seconds(woke) - seconds(waiting) + 86400) % 86400;
  const double stretch = e2e::host_time_factor();
  if (k.counted_hangs) {
    EXPECT_THAT(r.err, HasSubstr(std::string(kWarning) + "\r\n"));
    // Its start and its end name its controller and its command.
    EXPECT_THAT(r.out, HasSubstr(" : Background worker started: 'sysstat -M -s -c 58 1' on bghung "
                                 "writing "));
    EXPECT_THAT(r.out, ::testing::ContainsRegex(
                           "Ended the process tree of a hung background command at PID [0-9]+ "
                           "\\('sysstat -M -s -c 58 1' on bghung\\)"));
    EXPECT_EQ(count_prefix(typed[1].lines, "Begin: "), 1) << "the hung one has no closing stamp";
    // A minute and a half, then as long as ending its tree takes.
    EXPECT_GE(waited, 90);
    EXPECT_LE(waited, 90 + 40 * stretch);
  } else {
    EXPECT_THAT(r.err, Not(HasSubstr("WARNING")));
    EXPECT_THAT(r.out, HasSubstr(" : Ended the sampler 'vif stat vif0' on bghung at the end of the "
                                 "sampling period (PID "));
    EXPECT_THAT(r.out, Not(HasSubstr("hung background command")));
    // The counted samplers take about six seconds at this scale (more on a
    // loaded host); the wait ends a few seconds after them, never at the
    // limit of a minute and a half that it once always waited out.
    EXPECT_LT(waited, 88);
  }
  std::vector<std::string> left = e2e::processes_left(ws);
  EXPECT_TRUE(left.empty()) << left.front();
}

INSTANTIATE_TEST_SUITE_P(Background, SamplingWaitTest,
                         ::testing::Values(WaitCase{"OpenEndedSampler", false},
                                           WaitCase{"HungCountedSampler", true}),
                         [](const ::testing::TestParamInfo<WaitCase>& info) {
                           return std::string(info.param.name);
                         });

// Sixteen controllers with four interfaces each: 144 workers and files, more
// than one system wait covers and more than the old fixed tables held.
TEST(Background, SixteenControllersLoseNoWorkerAndNoFile) {
  e2e::Workspace ws("Background_Sixteen");
  std::vector<std::string> hosts;
  for (int i = 1; i <= 16; ++i) {
    std::string host = (i < 10 ? "bgm0" : "bgm") + std::to_string(i);
    hosts.push_back(host);
    sampling_controller(ws, host, {"vif0", "vif1", "vif2", "vif3"}, 5);
  }
  std::string list;
  for (const std::string& h : hosts) list += (list.empty() ? "" : ",") + h;
  e2e::RunOptions o = e2e::orvex_options({"-f", list, "-t", "1", "-F", "-p", "-d"});
  o.sim_time_scale = 0.01;
  // Sixteen snapshots twice and a minute of sampling: minutes on a busy host.
  o.timeout_seconds = 600;
  e2e::RunResult r = e2e::run(ws, o);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("WARNING")));
  EXPECT_THAT(r.err, HasSubstr("DEBUG: Waiting on the completion of 144 threads...\r\n"));
  for (const std::string& host : hosts) {
    std::vector<Typed> typed = typed_files(r.out, host);
    EXPECT_THAT(names(typed),
                ElementsAreArray({"sysstat.out", "sysstatM.out", "protocol_stats.out", "lun_stats.out",
                                  "vifstat_vif0.out", "vifstat_vif1.out", "vifstat_vif2.out",
                                  "vifstat_vif3.out", "statit.out"}))
        << host;
    for (const Typed& t : typed) {
      if (t.file == "statit.out") continue;
      EXPECT_EQ(count_prefix(t.lines, "Begin: "), 2) << host << " " << t.file;
    }
  }
}

}  // namespace
