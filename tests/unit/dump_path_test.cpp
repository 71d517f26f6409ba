// The dump reader's vector steps against its portable ones, on the same
// bytes: words of line ends, tabs, colons and blanks mixed at random, and
// short data lines of every shape the fields rule knows.
#include "catalogue/dump_path.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace orvex {
namespace {

#if defined(__SSE2__)

// Bytes the steps look for, often, among others.
std::string random_text(std::mt19937& random, std::size_t size) {
  static const char kBytes[] = {'\n', '\t', ':', ' ', '\r', 'a', 'z', '0', '\0', '\xff'};
  std::string text(size, 'x');
  for (char& c : text) c = kBytes[random() % sizeof kBytes];
  return text;
}

TEST(DumpPathTest, MarksAndByteBitsAgreeOnEveryWord) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    const std::string word = random_text(random, 64);
    SCOPED_TRACE(testing::PrintToString(word));
    const LineMarks vector = dump_sse2::mark_word(word.data());
    const LineMarks portable = dump_portable::mark_word(word.data());
    EXPECT_EQ(vector.newlines, portable.newlines);
    EXPECT_EQ(vector.tabs, portable.tabs);
    for (char c : {':', '\r', '\n', '\xff'}) {
      EXPECT_EQ(dump_sse2::byte_bits(word.data(), c), dump_portable::byte_bits(word.data(), c));
    }
  }
}

bool same_fields(const DataFields& a, const DataFields& b) {
  return a.counter == b.counter && a.counter_size == b.counter_size && a.value == b.value &&
         a.value_size == b.value_size;
}

// Lines of up to 32 bytes, their '\n' last, with 32 bytes readable; the
// shapes the one-step form must tell from its own ("\tcounter: value")
// included.
TEST(DumpPathTest, ShortDataFieldsAgreeOnEveryShape) {
  const char* const shapes[] = {"\tidle: 42\n", "\t: 5\n", "\t:\n", "\tx:\n", "\tx: \n", "\t\tx: 1\n",
                                "\tx:: 1\n", "\tx: 1:2\n", "\tx:1 2\n", "\tx: 1\tz\n", "x:\t1\n",
                                "\t\n", "\t\t\n", ":\t\n", "\t:a:b:\n", "\tab:c d\n"};
  for (const char* shape : shapes) {
    std::string line(shape);
    SCOPED_TRACE(testing::PrintToString(line));
    line.resize(32, '#');
    const std::size_t size = std::string(shape).size();
    EXPECT_TRUE(same_fields(dump_sse2::short_data_fields(line.data(), size),
                            dump_portable::short_data_fields(line.data(), size)));
  }
  std::mt19937 random(11);
  for (int round = 0; round < 5000; ++round) {
    const std::size_t size = 1 + random() % 32;
    std::string line = random_text(random, 32);
    if (random() % 2 == 0) line[0] = '\t';
    line[size - 1] = '\n';
    SCOPED_TRACE(testing::PrintToString(line.substr(0, size)));
    EXPECT_TRUE(same_fields(dump_sse2::short_data_fields(line.data(), size),
                            dump_portable::short_data_fields(line.data(), size)));
  }
}

TEST(DumpPathTest, HeadedPrefixAgrees) {
  std::mt19937 random(13);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t size = 1 + random() % 15;
    std::string object = random_text(random, size - 1) + ":";
    std::uint64_t pattern[2] = {}, mask[2] = {};
    std::memcpy(pattern, object.data(), size);
    std::memset(mask, 0xff, size);
    std::string line = object + random_text(random, 16);
    if (random() % 2 == 0) line[random() % size] ^= 1;  // one byte off, mostly
    SCOPED_TRACE(testing::PrintToString(line));
    EXPECT_EQ(dump_sse2::HeadedPrefix(pattern, mask).starts(line.data()),
              dump_portable::HeadedPrefix(pattern, mask).starts(line.data()));
  }
}

#endif

}  // namespace
}  // namespace orvex
