// Texts turned into CR LF line ends for a text-mode stream, against the
// plain rule: every LF, one behind a CR too, becomes CR LF.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/crlf_text.h"

namespace orvex {
namespace {

std::string plainly(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Line ends at every place of a 16-byte step and across two, several in
// one step, none at all, more than the room first made keeps (every byte a
// line end), and a short text after a long one in the same room.
TEST(CrlfTextTest, TurnsEveryLineEnd) {
  std::vector<std::string> texts = {"", "\n", "a", "\r\n", "\n\n\n", std::string(5000, '\n'),
                                    std::string(70000, 'x'), "no end", "ends\n"};
  for (std::size_t size = 14; size <= 50; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      std::string text(size, 'a');
      text[at] = '\n';
      texts.push_back(text);
      text[size - 1 - at] = '\n';
      texts.push_back(text);
    }
  }
  std::mt19937 random(20270102);
  for (int round = 0; round < 200; ++round) {
    std::string text(random() % 3000, 'x');
    const unsigned every = 1 + random() % 40;
    for (char& c : text) c = random() % every == 0 ? '\n' : random() % 7 == 0 ? '\r' : 'a' + random() % 26;
    texts.push_back(text);
  }
  CrlfText lines;
  for (const std::string& text : texts) {
    // Compared without gtest's diff, which for thousands of lines takes
    // hundreds of megabytes.
    ASSERT_TRUE(lines.turn(text) == plainly(text)) << text.size() << " bytes";
  }
  lines.keep_at_most(0);
  EXPECT_EQ(std::string(lines.turn("x\ny\n")), "x\r\ny\r\n") << "after the room went back";
}

// Texts that end where readable memory ends: the steps read nothing behind
// the text.
TEST(CrlfTextTest, ReadsNothingBehindTheText) {
  constexpr std::size_t kPage = 4096;
  char* pages = static_cast<char*>(VirtualAlloc(nullptr, 3 * kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  DWORD old = 0;
  ASSERT_TRUE(VirtualProtect(pages + 2 * kPage, kPage, PAGE_NOACCESS, &old));
  char* const edge = pages + 2 * kPage;
  CrlfText lines;
  for (std::size_t size = 0; size <= 100; ++size) {
    std::string text(size, 'a');
    for (std::size_t at = 0; at < size; at += 3) text[at] = '\n';
    std::memcpy(edge - size, text.data(), size);
    ASSERT_TRUE(lines.turn(std::string_view(edge - size, size)) == plainly(text)) << size << " bytes";
  }
  VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace
}  // namespace orvex
