// Rows spilled to a run's spool and read back, and the spool's file, which
// belongs to one run and is gone with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "series.h"

namespace orvex_view {
namespace {

constexpr std::size_t kWidth = 3;
constexpr std::size_t kBlockRows = (Rows::kBlockValues + kWidth - 1) / kWidth;

double figure_at(std::size_t row, std::size_t column, double salt) {
  return static_cast<double>(row) * 10 + static_cast<double>(column) + salt;
}

void fill(Rows& rows, std::size_t count, double salt) {
  for (std::size_t r = 0; r < count; ++r) rows.push_back({figure_at(r, 0, salt), figure_at(r, 1, salt), figure_at(r, 2, salt)});
}

// Every row in the order given, as pushed.
void expect_rows(const Rows& rows, const std::vector<std::size_t>& order, double salt) {
  for (std::size_t r : order) {
    Rows::Row row = rows[r];
    ASSERT_EQ(row.size(), kWidth);
    for (std::size_t c = 0; c < kWidth; ++c) ASSERT_EQ(row[c], figure_at(r, c, salt)) << "row " << r << " column " << c;
  }
}

std::vector<std::size_t> backwards_then_forwards(std::size_t count) {
  std::vector<std::size_t> order;
  for (std::size_t r = count; r-- > 0;) order.push_back(r);
  for (std::size_t r = 0; r < count; r += 7) order.push_back(r);
  return order;
}

std::string scratch_path(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("orvex-view-series-") + name)).string();
}

TEST(Rows, BlocksInASharedSpoolReadBackAsPushedInAnyOrder) {
  // Three and a half blocks each, pushed in turn so that their blocks interleave in the file.
  const std::size_t count = Rows::kBlockValues / kWidth * 7 / 2;
  const std::string path = scratch_path("shared.part");
  {
    FigureSpool spool(path);
    Rows a(&spool), b(&spool), memory;
    for (std::size_t r = 0; r < count; ++r) {
      a.push_back({figure_at(r, 0, 0.25), figure_at(r, 1, 0.25), figure_at(r, 2, 0.25)});
      b.push_back({figure_at(r, 0, 0.5), figure_at(r, 1, 0.5), figure_at(r, 2, 0.5)});
    }
    fill(memory, count, 0.75);
    const std::vector<std::size_t> order = backwards_then_forwards(count);
    expect_rows(a, order, 0.25);
    expect_rows(b, order, 0.5);
    expect_rows(memory, order, 0.75);
    // Only whole blocks went to the file, three of each (the reads flushed it).
    EXPECT_EQ(std::filesystem::file_size(path), 2 * 3 * kBlockRows * kWidth * sizeof(double));
    // Sorting rows into a new Rows keeps them on the same spool.
    Rows copy(a.spool());
    for (Rows::Row row : a) copy.append(row);
    expect_rows(copy, order, 0.25);
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "the spool's file outlived it";
}

TEST(Rows, ShortRowsAreFilledAndLongOnesCutToTheFirstRowsWidth) {
  FigureSpool spool;
  Rows rows(&spool);
  rows.push_back({1, 2, 3});
  rows.push_back({4});
  rows.push_back({5, 6, 7, 8});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][0], 4);
  EXPECT_TRUE(std::isnan(rows[1][1]) && std::isnan(rows[1][2]));
  EXPECT_EQ(rows[2].size(), 3u);
  EXPECT_EQ(rows[2][2], 7);
}

TEST(FigureSpool, EachRunStartsAfreshAndOneThatCannotMakeItsFileUsesTheSystems) {
  const std::size_t count = Rows::kBlockValues / kWidth * 2;
  const std::string path = scratch_path("runs.part");
  for (int run = 0; run < 2; ++run) {
    FigureSpool spool(path);
    Rows rows(&spool);
    fill(rows, count, run);
    expect_rows(rows, backwards_then_forwards(count), run);
    // A second run's file holds its own block only.
    EXPECT_EQ(std::filesystem::file_size(path), kBlockRows * kWidth * sizeof(double));
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  const std::string unmade = scratch_path("no-such-folder") + "/figures.part";
  {
    FigureSpool spool(unmade);
    Rows rows(&spool);
    fill(rows, count, 1.5);
    expect_rows(rows, backwards_then_forwards(count), 1.5);
  }
  EXPECT_FALSE(std::filesystem::exists(unmade));
}

}  // namespace
}  // namespace orvex_view
