// A whole run against controllers of three releases: the before-and-after
// snapshot of each, its sections in order, tanvels after their controller.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;

// Index of the first line equal to text at or after from; -1 when missing.
long find_line(const std::vector<std::string>& lines, const std::string& text, long from = 0) {
  for (long i = from; i < static_cast<long>(lines.size()); ++i) {
    if (lines[i] == text) return i;
  }
  return -1;
}

// Indices of the command banners of one section label, in order.
std::vector<long> banners_of(const std::vector<std::string>& lines, const std::string& label) {
  std::vector<long> at;
  const std::string head = "=-=-=-=-=-= " + label + " =-=-=-=-=-= ";
  for (long i = 0; i < static_cast<long>(lines.size()); ++i) {
    if (lines[i].rfind(head, 0) == 0) at.push_back(i);
  }
  return at;
}

TEST(CatalogueRun, ThreeReleasesBeforeAndAfter) {
  e2e::Workspace ws("CatalogueRun_ThreeReleases");
  ws.controller("c1").set_release("Quendal Release 7.2.3: Mon Jan  5 2009");
  ws.controller("c2")
      .set_release("Quendal Release 7.1.2: Tue Mar  3 2009")
      .set_licences({"nfs", "cifs", "fcp", "iscsi", "tanvel"})
      .set_tanvels({{"tv1", "/vol/vol1/tv1"}});
  ws.controller("c3").set_release("Quendal Release 6.5.6: Wed Jun  4 2008");
  e2e::RunResult r = e2e::run(ws, e2e::orvex_options({"-f", "c1,c2,c3", "-F", "-t", "0", "-I"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  SCOPED_TRACE("standard error:\n" + r.err);
  std::vector<std::string> lines = e2e::lines(r.out);

  EXPECT_THAT(r.out, HasSubstr("FILEROS,\tc1,\tVALDOS7.2.3\r\n"));
  EXPECT_THAT(r.out, HasSubstr("FILEROS,\tc2,\tVALDOS7.1.2\r\n"));
  EXPECT_THAT(r.out, HasSubstr("FILEROS,\tc3,\tVALDOS6.5.6\r\n"));

  long cursor = 0;
  for (const std::string phase : {"PRESTATS", "POSTSTATS"}) {
    for (const std::string name : {"c1", "c2", "c3"}) {
      SCOPED_TRACE(phase + " " + name);
      long begin = find_line(lines, "=-=-=-=-=-= BEGIN " + phase + " =-=-=-=-=-= " + name, cursor);
      ASSERT_GE(begin, 0);
      long end = find_line(lines, "=-=-=-=-=-= END " + phase + " =-=-=-=-=-= " + name, begin);
      ASSERT_GT(end, begin);
      std::vector<long> config = banners_of(lines, "CONFIG " + name + " " + phase);
      std::vector<long> perf = banners_of(lines, "PERF " + name + " " + phase);
      // c1 counts in all-objects mode: its dump's sections open the poststats
      // phase, ahead of the catalogue.
      if (name == "c1" && phase == "POSTSTATS") {
        std::vector<long> commands;
        for (long i : perf) {
          if (lines[i].find("=-=-=-=-=-= stats stop -I ") == std::string::npos) {
            commands.push_back(i);
          } else {
            EXPECT_TRUE(!config.empty() && i < config.front()) << lines[i];
          }
        }
        perf = commands;
      }
      ASSERT_FALSE(config.empty());
      ASSERT_FALSE(perf.empty());
      // The whole CONFIG section, then the whole PERF section, inside the banners.
      EXPECT_GT(config.front(), begin);
      EXPECT_LT(config.back(), perf.front());
      EXPECT_LT(perf.back(), end);
      cursor = end;
      if (name == "c2") {
        // Its tanvel follows at once, under its own banners and labels.
        ASSERT_LT(end + 1, static_cast<long>(lines.size()));
        EXPECT_EQ(lines[end + 1], "=-=-=-=-=-= BEGIN " + phase + " =-=-=-=-=-= c2:[TL]:tv1");
        long tanvel_end = find_line(lines, "=-=-=-=-=-= END " + phase + " =-=-=-=-=-= c2:[TL]:tv1", end);
        EXPECT_GT(tanvel_end, end);
        if (phase == "PRESTATS") {
          EXPECT_FALSE(banners_of(lines, "CONFIG c2:[TL]:tv1 PRESTATS").empty());
        }
        cursor = tanvel_end;
      }
    }
  }
  // Selective stats mode on c2 only: its instances are stopped and printed.
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= PERF c2 POSTSTATS =-=-=-=-=-= stats stop -I "));
  // All-objects stats mode on c1: its one instance is stopped without a
  // banner, and its dump arrives as sections whose heads name the objects.
  EXPECT_TRUE(banners_of(lines, "PERF c1 POSTSTATS").size() > 0);
  int c1_heads = 0;
  for (long i : banners_of(lines, "PERF c1 POSTSTATS")) {
    if (lines[i].find("stats stop -I") == std::string::npos) continue;
    ++c1_heads;
    EXPECT_EQ(lines[i].find("stats stop -I orvex_stats_"), std::string::npos) << lines[i];
    ASSERT_LT(i + 2, static_cast<long>(lines.size()));
    EXPECT_EQ(lines[i + 1].rfind("TIME: ", 0), 0u) << lines[i];
    EXPECT_TRUE(std::regex_match(lines[i + 2], std::regex(R"(TIME_DELTA: \d\d+:\d\d \(\d+s\))")))
        << lines[i + 2];
  }
  EXPECT_GT(c1_heads, 0);
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= stats stop -I orvex_vol\r\n"));
  // The licensed protocols bring their sections on c2 and not on c1.
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= CONFIG c2 PRESTATS =-=-=-=-=-= iscsi nodename\r\n"));
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= CONFIG c2 PRESTATS =-=-=-=-=-= cifs shares\r\n"));
  EXPECT_EQ(r.out.find("=-=-=-=-=-= CONFIG c1 PRESTATS =-=-=-=-=-= iscsi nodename"), std::string::npos);
  EXPECT_THAT(r.out, HasSubstr("=-=-= Orvex Execution Statistics -=-=-=-=\r\n"));
}

}  // namespace
