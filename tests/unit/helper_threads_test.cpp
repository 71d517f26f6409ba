// Helper threads that read a file ahead of its reader and write report text
// behind its writer: the bytes arrive whole and in order, on a helper or,
// where the system refuses one, on the owner's own thread, and a helper
// works in its owner's role.
#include <atomic>
#include <cstdio>
#include <thread>

#include "core/lane_output.h"
#include "core/main_thread_gate.h"
#include "core/output.h"
#include "core/read_ahead.h"
#include "core/thread_role.h"
#include "core/write_behind.h"
#include "support/test_support.h"

namespace orvex {
namespace {

class HelperThreadsTest : public test::CoreTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    if (refused()) test::refuse_threads(fake());
  }
  bool refused() const { return GetParam(); }
};

// Text that shows a piece lost, repeated or out of place.
std::string numbered_text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST_P(HelperThreadsTest, ReadAheadGivesTheWholeFileInOrder) {
  const std::string path = scratch_.file("dump");
  struct Case {
    int lines;
    std::size_t piece_size;  // 0: the file's size
    std::size_t more;        // added to the piece size
  };
  for (Case c : {Case{300, 1, 0}, Case{50000, 4093, 0}, Case{50000, 0, 0}, Case{50000, 0, 1}}) {
    const std::string text = numbered_text(c.lines);
    test::write_file(path, text);
    const std::size_t piece_size = (c.piece_size > 0 ? c.piece_size : text.size()) + c.more;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string read;
    {
      ReadAhead ahead(in, piece_size, 3);
      for (ReadAhead::Piece* piece = &ahead.next(); piece->size > 0; piece = &ahead.next()) {
        ASSERT_LE(piece->size, piece_size);
        read.append(piece->bytes.data(), piece->size);
        piece->bytes[0] = 'X';  // the reader may change its piece
      }
      EXPECT_EQ(ahead.next().size, 0u) << "the end stays the end";
    }
    std::fclose(in);
    EXPECT_EQ(read, text) << "pieces of " << piece_size;
  }
}

// A reader that stops early leaves a helper waiting for room: it is woken
// and ended, not left behind.
TEST_P(HelperThreadsTest, ReadAheadLeftEarlyEndsItsHelper) {
  const std::string path = scratch_.file("dump");
  test::write_file(path, numbered_text(10000));
  std::FILE* in = std::fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  {
    ReadAhead ahead(in, 16, 2);
    EXPECT_EQ(std::string(ahead.next().bytes.data(), 16), "line 0\nline 1\nli");
  }
  EXPECT_NE(std::fgetc(in), EOF) << "the file was not read to its end";
  std::fclose(in);
}

TEST_P(HelperThreadsTest, WriteBehindWritesEveryPieceInOrderBeforeLaterText) {
  testing::internal::CaptureStdout();
  std::string expected;
  {
    WriteBehind behind(3);
    std::string piece;
    for (int i = 0; i < 2000; ++i) {
      std::string text = "piece " + std::to_string(i) + "\n";
      expected += text;
      piece = std::move(text);
      piece = behind.write(std::move(piece));
    }
    behind.finish();
    report("after\n");
    expected += "after\n";
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

// The gate of this test only counts who passes it as the main thread.
std::atomic<int> g_main_passes{0};
void counting_gate() {
  if (on_main_thread()) ++g_main_passes;
}

// A helper of the main thread passes the gate as the main thread, which it
// holds once Ctrl-C is being handled; a helper of a lane writes into the
// lane's file.
TEST_P(HelperThreadsTest, AHelperWorksInItsOwnersRole) {
  g_main_passes = 0;
  install_gate(counting_gate);
  testing::internal::CaptureStdout();
  bool helper_main = false, other_main = true;
  std::thread main_thread([&] {
    mark_main_thread();
    std::unique_ptr<WorkerThread> helper = start_helper([&] { helper_main = on_main_thread(); });
    if (helper != nullptr) wait_for_helper(*helper);
    WriteBehind behind(2);
    behind.write("main text\n");
    behind.finish();
  });
  main_thread.join();
  std::thread other([&] {
    std::unique_ptr<WorkerThread> helper = start_helper([&] { other_main = on_main_thread(); });
    if (helper != nullptr) wait_for_helper(*helper);
  });
  other.join();
  install_gate(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "main text\n");
  if (!refused()) {
    EXPECT_TRUE(helper_main);
    EXPECT_FALSE(other_main);
  }
  EXPECT_EQ(g_main_passes.load(), 1) << "the write passed the gate as the main thread's";

  LaneOutput lane(scratch_.file("lane-"), true);
  ASSERT_TRUE(lane.open());
  testing::internal::CaptureStdout();
  {
    LaneScope scope(&lane);
    WriteBehind behind(2);
    behind.write("lane text\n");
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  lane.close();
  EXPECT_EQ(test::read_file(lane.report_path()), "lane text\n");
}

INSTANTIATE_TEST_SUITE_P(Threads, HelperThreadsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Refused" : "Started";
                         });

}  // namespace
}  // namespace orvex
