// Passing over long outputs must neither lose a banner nor miscount a line,
// wherever the banner falls in the reader's blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "line_reader.h"

namespace orvex_view {
namespace {

struct Seen {
  std::vector<std::string> banners;
  std::vector<std::string> before_banner;  // the line read just before each banner
  long long lines = 0;
};

// Reads like the viewer: after every line that is no banner, skips.
Seen read_skipping(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  LineReader reader(f);
  Seen seen;
  std::string_view line;
  std::string last;
  while (reader.next(&line)) {
    if (!line.empty() && line[0] == '=') {
      seen.banners.emplace_back(line);
      seen.before_banner.push_back(last);
    } else {
      reader.skip_to_banner();
    }
    last = std::string(line);
  }
  seen.lines = reader.lines_read();
  std::fclose(f);
  return seen;
}

TEST(LineReader, SkippingFindsEveryBannerKeepsTheClosingLinesAndCountsAll) {
  std::mt19937 random(15);
  std::string text;
  std::vector<std::string> banners;
  std::vector<std::string> closing;
  long long lines = 0;
  // Outputs of every length from none to several blocks, with '=' inside
  // lines, CR LF ends, and each output's closing line just before the banner.
  for (int section = 0; section < 60; ++section) {
    std::string banner = "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= cmd " + std::to_string(section);
    text += banner + "\r\n";
    banners.push_back(banner);
    ++lines;
    long long body = section == 30 ? 300000 : static_cast<long long>(random() % 200);
    for (long long i = 0; i < body; ++i) {
      std::string l(random() % 70, 'x');
      if (l.size() > 1 && i % 7 == 0) l[1 + random() % (l.size() - 1)] = '=';  // never first
      text += l + (i % 2 ? "\r\n" : "\n");
      ++lines;
    }
    std::string end = "ORVEX_EPOCH: " + std::to_string(section);
    text += end + "\n";
    closing.push_back(end);
    ++lines;
  }
  text += "tail without a line end";
  ++lines;

  Seen seen = read_skipping(text);
  EXPECT_EQ(seen.banners, banners);
  EXPECT_EQ(seen.lines, lines);
  ASSERT_EQ(seen.before_banner.size(), banners.size());
  for (std::size_t i = 1; i < banners.size(); ++i) EXPECT_EQ(seen.before_banner[i], closing[i - 1]) << i;
}

TEST(LineReader, LinesLongerThanTheLimitComeInPieces) {
  std::string text = std::string(LineReader::kMaxLine + 10, 'a') + "\nb\n";
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  LineReader reader(f);
  std::string_view line;
  std::vector<std::size_t> sizes;
  while (reader.next(&line)) sizes.push_back(line.size());
  std::fclose(f);
  EXPECT_THAT(sizes, ::testing::ElementsAre(LineReader::kMaxLine, 10u, 1u));
}

}  // namespace
}  // namespace orvex_view
