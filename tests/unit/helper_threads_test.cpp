// Helper threads that work on a stream side by side: the pieces arrive
// whole, each once and in order, on helpers or, where the system refuses
// them, on the caller's own thread; and a helper works in its owner's role.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/lane_output.h"
#include "core/line_pieces.h"
#include "core/main_thread_gate.h"
#include "core/ordered_pieces.h"
#include "core/output.h"
#include "core/thread_role.h"
#include "support/test_support.h"

namespace orvex {
namespace {

enum class Helpers { kStarted, kOneStarted, kRefused };

class HelperThreadsTest : public test::CoreTest, public ::testing::WithParamInterface<Helpers> {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    if (GetParam() == Helpers::kRefused) test::refuse_threads(fake());
    if (GetParam() == Helpers::kOneStarted) {
      fake().thread_script = [](std::size_t start) {
        ThreadScript script;
        if (start > 0) script.start = ThreadScript::Start::refused;
        return script;
      };
    }
  }
  bool refused() const { return GetParam() == Helpers::kRefused; }
};

// Text that shows a line lost, repeated or out of place.
std::string numbered_text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Pieces read side by side, each on its own, hold whole lines that together
// are the file.
TEST(LinePieces, ThePiecesHoldTheWholeFileInWholeLines) {
  test::ScratchFolder scratch;
  const std::string path = scratch.file("dump");
  struct Case {
    const char* name;
    std::string text;
    std::size_t piece_size;
  };
  const std::string numbered = numbered_text(20000);
  const Case cases[] = {
      {"pieces of a byte", numbered_text(300), 1},
      {"pieces of a few lines", numbered, 4093},
      {"a line end at a piece's last byte", "abc\ndefg\nhij\n", 4},
      {"one piece", numbered, numbered.size()},
      {"a line longer than a piece", "a\n" + std::string(10000, 'x') + "\nb\n", 100},
      {"no line end at the end", "a\nbb\nccc", 2},
      {"no line end at all", std::string(5000, 'y'), 64},
      {"CR LF", "a\r\nb\r\n", 3},
      {"empty", "", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(path, c.text);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    {
      LinePieces pieces(in, path, c.piece_size);
      EXPECT_EQ(pieces.count(), (c.text.size() + c.piece_size - 1) / c.piece_size);
      std::vector<std::string> read(pieces.count());
      std::vector<std::thread> readers;
      for (std::size_t start = 0; start < 3; ++start) {
        readers.emplace_back([&, start] {
          std::vector<char> bytes;
          for (std::size_t number = start; number < read.size(); number += 3) {
            std::size_t first = 0, size = 0;
            pieces.read(number, bytes, &first, &size);
            read[number].assign(bytes.data() + first, size);
          }
        });
      }
      for (std::thread& reader : readers) reader.join();
      std::string whole;
      for (const std::string& piece : read) {
        whole += piece;
        if (!piece.empty() && whole.size() < c.text.size()) {
          EXPECT_EQ(piece.back(), '\n') << "a piece cut a line";
        }
      }
      EXPECT_EQ(whole, c.text);
    }
    std::fclose(in);
  }
}

// Pieces numbered as they are filled, worked on at uneven speeds so that
// they finish out of order.
struct Numbered {
  int number = -1;
  int worked = -1;
};

TEST_P(HelperThreadsTest, PiecesComeWorkedOnAndInOrder) {
  constexpr int kPieces = 2000;
  int next_number = 0;
  OrderedPieces<Numbered> pieces(
      3,
      [&](Numbered& piece) {
        if (next_number == kPieces) return false;
        piece.number = next_number++;
        return true;
      },
      [](Numbered& piece) {
        if (piece.number % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        piece.worked = piece.number * 3;
      });
  EXPECT_EQ(pieces.helpers(), GetParam() == Helpers::kStarted ? 3u : GetParam() == Helpers::kOneStarted ? 1u : 0u);
  int expected = 0;
  while (Numbered* piece = pieces.next()) {
    ASSERT_EQ(piece->number, expected);
    ASSERT_EQ(piece->worked, expected * 3);
    ++expected;
  }
  EXPECT_EQ(expected, kPieces);
  EXPECT_EQ(pieces.next(), nullptr) << "the end stays the end";
}

// A caller that stops early leaves helpers waiting for room: they are woken
// and ended, not left behind, and the stream is not read to its end.
TEST_P(HelperThreadsTest, ACallerLeavingEarlyEndsTheHelpers) {
  std::atomic<int> filled{0};
  {
    OrderedPieces<Numbered> pieces(
        3,
        [&](Numbered& piece) {
          piece.number = filled++;
          return true;
        },
        [](Numbered& piece) { piece.worked = piece.number; });
    ASSERT_NE(pieces.next(), nullptr);
    ASSERT_EQ(pieces.next()->number, 1);
  }
  EXPECT_LE(filled.load(), 2 + 3 + 2) << "no more than the ring ahead of the caller";
}

// The gate of this test only counts who passes it as the main thread.
std::atomic<int> g_main_passes{0};
bool counting_gate() {
  if (on_main_thread()) ++g_main_passes;
  return false;
}

// A helper of the main thread passes the gate as the main thread, which it
// holds once Ctrl-C is being handled; a helper of a lane writes into the
// lane's file.
using HelperRoleTest = test::CoreTest;

TEST_F(HelperRoleTest, AHelperWorksInItsOwnersRole) {
  g_main_passes = 0;
  install_gate(counting_gate);
  testing::internal::CaptureStdout();
  bool helper_main = false, other_main = true;
  std::thread main_thread([&] {
    mark_main_thread();
    std::unique_ptr<WorkerThread> helper = start_helper([&] {
      helper_main = on_main_thread();
      report("main text\n");
    });
    ASSERT_NE(helper, nullptr);
    wait_for_helper(*helper);
  });
  main_thread.join();
  std::thread other([&] {
    std::unique_ptr<WorkerThread> helper = start_helper([&] { other_main = on_main_thread(); });
    ASSERT_NE(helper, nullptr);
    wait_for_helper(*helper);
  });
  other.join();
  install_gate(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "main text\n");
  EXPECT_TRUE(helper_main);
  EXPECT_FALSE(other_main);
  EXPECT_EQ(g_main_passes.load(), 1) << "the write passed the gate as the main thread's";

  LaneOutput lane(scratch_.file("lane-"), true);
  ASSERT_TRUE(lane.open());
  testing::internal::CaptureStdout();
  {
    LaneScope scope(&lane);
    std::unique_ptr<WorkerThread> helper = start_helper([] { report("lane text\n"); });
    ASSERT_NE(helper, nullptr);
    wait_for_helper(*helper);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  lane.close();
  EXPECT_EQ(test::read_file(lane.report_path()), "lane text\n");
}

INSTANTIATE_TEST_SUITE_P(Threads, HelperThreadsTest,
                         ::testing::Values(Helpers::kStarted, Helpers::kOneStarted, Helpers::kRefused),
                         [](const ::testing::TestParamInfo<Helpers>& info) {
                           switch (info.param) {
                             case Helpers::kStarted: return "Started";
                             case Helpers::kOneStarted: return "OneStarted";
                             default: return "Refused";
                           }
                         });

}  // namespace
}  // namespace orvex
