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
Seen read_skipping(const std::string& text, std::size_t max_line = LineReader::kMaxLine) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  LineReader reader(f, max_line);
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

// A line longer than the cap is kept up to it and the rest of it passed
// over, however far its end is (past the reader's whole buffer too), so
// that the next line is the one after it.
TEST(LineReader, ALineLongerThanTheCapIsCutAndTheRestOfItPassedOver) {
  const std::string beyond_buffer(10 << 20, 'y');
  struct Case {
    const char* name;
    std::string text;
    std::size_t cap;
    std::vector<std::string> lines;
    long long cut, first_cut;
  };
  const Case cases[] = {
      {"end in the buffer", "abcdefghij\nb\n", 8, {"abcdefgh", "b"}, 1, 1},
      {"the cap and CR LF", "12345678\r\nx", 8, {"12345678", "x"}, 0, 0},
      {"end past the buffer", "a\n" + beyond_buffer + "\n=banner\nz", 8, {"a", "yyyyyyyy", "=banner", "z"}, 1, 2},
      {"no end at all", "x\n" + std::string(40, 'q'), 8, {"x", "qqqqqqqq"}, 1, 2},
      {"two cut", "0123456789\n" + beyond_buffer + "\n", 8, {"01234567", "yyyyyyyy"}, 2, 1},
      {"the real cap", std::string(LineReader::kMaxLine + 10, 'a') + "\nb\n", LineReader::kMaxLine,
       {std::string(LineReader::kMaxLine, 'a'), "b"}, 1, 1},
  };
  for (const Case& c : cases) {
    std::FILE* f = std::tmpfile();
    std::fwrite(c.text.data(), 1, c.text.size(), f);
    std::rewind(f);
    LineReader reader(f, c.cap);
    std::string_view line;
    std::vector<std::string> lines;
    while (reader.next(&line)) lines.emplace_back(line);
    std::fclose(f);
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(reader.lines_read(), static_cast<long long>(c.lines.size())) << c.name;
    EXPECT_EQ(reader.lines_cut(), c.cut) << c.name;
    EXPECT_EQ(reader.first_cut_line(), c.first_cut) << c.name;
    EXPECT_EQ(reader.bytes_read(), static_cast<long long>(c.text.size())) << c.name;
  }
  // Passing over outputs after a cut line finds the banner that follows it.
  Seen seen = read_skipping("=b1\n" + beyond_buffer + "\nshort\n=b2\nend\n", 8);
  EXPECT_THAT(seen.banners, ::testing::ElementsAre("=b1", "=b2"));
  EXPECT_EQ(seen.lines, 5);
}

}  // namespace
}  // namespace orvex_view
