// The generic sampler-output reader on the shapes the samplers print.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "table_parser.h"

namespace orvex_view {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Pulls the column names out in column order, so that one ElementsAre checks their number, order
// and text together.
std::vector<std::string> names(const InstanceTable& t) {
  std::vector<std::string> n;
  for (const Column& c : t.columns) n.push_back(c.name);
  return n;
}
// The unit each column was given, in column order. It need not be spelt as in the header: a column
// headed "FR kb/s" has the group "kB/s".
std::vector<std::string> groups(const InstanceTable& t) {
  std::vector<std::string> n;
  for (const Column& c : t.columns) n.push_back(c.group);
  return n;
}

// Header words are joined down the column, so "Net in" over "kB/s" gives "Net in kB/s". CPU has
// nothing under it and takes its "%" from the cells. The repeated header must neither start a
// second table nor count as a skipped row.
TEST(TableParser, TwoHeaderRowsWithNamesOfSeveralWordsUnitsAndASummaryBlock) {
  TableSet set = parse_table({
      "  CPU    NFS   Net in  Net out Cache",
      "       ops/s     kB/s     kB/s   age",
      "  48%   2809     9689    78841    52",
      "  CPU    NFS   Net in  Net out Cache",  // repeated header
      "       ops/s     kB/s     kB/s   age",
      "  22%   2489    81415    82273    51",
      "--",
      "Summary Statistics (2 samples 1 secs/avg)",
      "Min  22%   2489     9689    78841    51",
      "Avg  35%   2649    45552    80557    51.5",
      "Max  oops",  // not a row of the table's shape
      "Max  48%   2809    81415    82273    52",
  });
  ASSERT_EQ(set.tables.size(), 1u) << set.problem;
  const InstanceTable& t = set.tables[0];
  EXPECT_THAT(names(t), ElementsAre("CPU", "NFS ops/s", "Net in kB/s", "Net out kB/s", "Cache age"));
  EXPECT_THAT(groups(t), ElementsAre("%", "ops/s", "kB/s", "kB/s", "age"));
  ASSERT_EQ(t.rows.size(), 2u);
  // The row after the repeated header, which shows that reading went on into the same table.
  EXPECT_THAT(t.rows[1], ElementsAre(22, 2489, 81415, 82273, 51));
  // Neither the header's second copy nor the malformed "Max  oops" in the summary adds to this
  // count.
  EXPECT_EQ(set.skipped_rows, 0);
  // The sampler's own summary, kept beside the rows.
  ASSERT_EQ(t.summary.size(), 3u);
  // Each summary entry pairs the label with its figures. "Max  oops" leaves no entry, so the third
  // one is the good Max line.
  EXPECT_EQ(t.summary[0].first, "Min");
  EXPECT_THAT(t.summary[1].second, ElementsAre(35, 2649, 45552, 80557, 51.5));
  EXPECT_EQ(t.summary[2].first, "Max");
  EXPECT_THAT(t.summary[2].second, ElementsAre(48, 2809, 81415, 82273, 52));
}

// The text column gives the instance and is left out of the columns. Tables come in the order
// their instance first appears: lun0 gets the first and third lines, lun1 the second.
TEST(TableParser, RowsWithATextColumnAreSplitByInstance) {
  TableSet set = parse_table({
      "    Read   Write  Latency  LUN",
      "     Ops     Ops       ms",
      "    1028    2190    10.91  /vol/vol1/lun0",
      "     506    1956    19.09  /vol/vol1/lun1",
      "    3984    2746    17.79  /vol/vol1/lun0",
  });
  ASSERT_EQ(set.tables.size(), 2u) << set.problem;
  EXPECT_EQ(set.tables[0].instance, "/vol/vol1/lun0");
  EXPECT_EQ(set.tables[1].instance, "/vol/vol1/lun1");
  EXPECT_THAT(names(set.tables[0]), ElementsAre("Read Ops", "Write Ops", "Latency ms"));
  ASSERT_EQ(set.tables[0].rows.size(), 2u);
  EXPECT_DOUBLE_EQ(set.tables[0].rows[1][2], 17.79);
}

// The "==" legend lines above the header are not taken for header or rows. The leading "0 s" and
// "10 s" become offsets in seconds, not a column of figures.
TEST(TableParser, TabSeparatedRowsWithTimeOffsets) {
  TableSet set = parse_table({
      "   %usr \t== \\Processor(_Total)\\% User Time ",
      "FR kb/s \t== \\System\\File Read Bytes/sec ",
      "\t   %usr\tFR kb/s\tcsw/s  ",
      "0 s\t      3\t     10\t    200 ",
      "10 s\t      4\t     12\t    210 ",
  });
  ASSERT_EQ(set.tables.size(), 1u) << set.problem;
  const InstanceTable& t = set.tables[0];
  EXPECT_THAT(names(t), ElementsAre("%usr", "FR kb/s", "csw/s"));
  EXPECT_THAT(groups(t), ElementsAre("%", "kB/s", "/s"));
  ASSERT_EQ(t.rows.size(), 2u);
  // An assertion that ends the test here, since the next line dereferences the optional.
  ASSERT_TRUE(t.offsets[1].has_value());
  EXPECT_DOUBLE_EQ(*t.offsets[1], 10);
  EXPECT_THAT(t.rows[1], ElementsAre(4, 12, 210));
}

// The header names only the figures, so "C: 1s" has to be split into the instance "C:" and the
// offset 1. Four lines thus make two tables of two rows each.
TEST(TableParser, AHeaderRepeatedBeforeEverySampleWithOneLinePerDisk) {
  TableSet set = parse_table({
      "                %DT     aQL     ",
      "      C: 1s        37     1.5",
      "      D: 1s         2     0.1",
      "                %DT     aQL     ",
      "      C: 2s        40     1.7",
      "      D: 2s         3     0.0",
  });
  ASSERT_EQ(set.tables.size(), 2u) << set.problem;
  EXPECT_EQ(set.tables[0].instance, "C:");
  EXPECT_THAT(names(set.tables[0]), ElementsAre("%DT", "aQL"));
  ASSERT_EQ(set.tables[0].rows.size(), 2u);
  EXPECT_DOUBLE_EQ(*set.tables[0].offsets[1], 2);
  EXPECT_THAT(set.tables[1].rows[1], ElementsAre(3, 0));
}

// Input without a table gives no tables and a reason in problem. Only a part of the reason is
// compared, so the wording around it may change.
TEST(TableParser, WhatIsNotATableSaysWhy) {
  struct Case {
    std::vector<std::string_view> lines;
    const char* problem;
  };
  const Case cases[] = {
      {{}, "empty"},
      {{"Hostname: filer1", "CPU Statistics", "idle time"}, "no rows of numbers"},
      {{"  12   13", "  14   15"}, "without a header"},
      {{"\x01\x02\x7f junk", "\xff\xfe"}, "no rows of numbers"},
  };
  for (const Case& c : cases) {
    TableSet set = parse_table(c.lines);
    EXPECT_TRUE(set.tables.empty());
    EXPECT_THAT(set.problem, HasSubstr(c.problem));
  }
}

// The header sets a width of two. "3" and "5 6 7" are counted as skipped, and "8 9" after them
// still joins the table, so a line of the wrong width does not end it.
TEST(TableParser, RowsOfAnotherWidthAreCountedNotPlotted) {
  TableSet set = parse_table({"  In   Out", "   1     2", "   3", "   5     6     7", "   8     9"});
  ASSERT_EQ(set.tables.size(), 1u);
  EXPECT_EQ(set.tables[0].rows.size(), 2u);
  EXPECT_EQ(set.skipped_rows, 2);
}

// The first two parts of a line name the table, the third the column. When nfs_ops comes a second
// time, a new row begins. The processor0 line has no figure and makes no table, hence two tables
// and not three.
TEST(CounterLines, EachObjectIsATableAndASampleEndsWhenACounterComesRound) {
  std::vector<std::string_view> lines = {
      "system:system:nfs_ops:1999/s", "system:system:cpu_busy:2%", "nfsv3:nfs:nfsv3_read_latency:32ms",
      "processor:processor0:domain_busy:",  // no figure: left out
      "system:system:nfs_ops:2000/s",  "system:system:cpu_busy:3%", "nfsv3:nfs:nfsv3_read_latency:30ms",
  };
  // Checked first, so that a failure to recognise the form is told apart from a failure to read
  // it.
  ASSERT_TRUE(looks_like_counter_lines(lines));
  TableSet set = parse_sampler_output(lines);
  ASSERT_EQ(set.tables.size(), 2u);
  EXPECT_EQ(set.tables[0].instance, "system:system");
  EXPECT_THAT(names(set.tables[0]), ElementsAre("nfs_ops", "cpu_busy"));
  EXPECT_THAT(groups(set.tables[0]), ElementsAre("/s", "%"));
  ASSERT_EQ(set.tables[0].rows.size(), 2u);
  EXPECT_THAT(set.tables[0].rows[1], ElementsAre(2000, 3));
  EXPECT_EQ(set.tables[1].rows.size(), 2u);
}

}  // namespace
}  // namespace orvex_view
