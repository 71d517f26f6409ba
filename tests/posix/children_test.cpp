// Children as the seam promises them: streams, standard input, inherited
// descriptors, signal state, waits and exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/posix/posix_platform.h"
#include "test_children.h"

namespace orvex::posixtest {
namespace {

constexpr unsigned long kEndsWithinMs = 20000;

// Runs the child mode to its end with its output in a file; the output.
std::string output_of(PosixPlatform& platform, const std::string& mode,
                      std::optional<unsigned long>* code = nullptr) {
  TempFolder folder;
  const std::string out = folder.file("out");
  ChildStart started = platform.start_child(child_command(mode), ChildStreams{out, ""});
  if (!started.child) return "<not started>";
  if (started.child->wait(kEndsWithinMs) != ChildProcess::Wait::ended) return "<not ended>";
  if (code != nullptr) *code = started.child->exit_code();
  return read_file(out);
}

struct StatusCase {
  const char* mode;
  unsigned long status;
};

TEST(PosixChildren, ExitStatusIsTheCodeOr128PlusTheSignal) {
  PosixPlatform platform;
  const StatusCase cases[] = {
      {"exit 0 ok", 0},
      {"exit 7 seven", 7},
      {"signal 15", 128 + SIGTERM},
      {"signal 9", 128 + SIGKILL},
      {"no-such-mode", 99},
      {"status-under-ignored-sigchld", 0},
  };
  for (const StatusCase& c : cases) {
    std::optional<unsigned long> code;
    output_of(platform, c.mode, &code);
    EXPECT_EQ(code, std::optional<unsigned long>(c.status)) << c.mode;
  }
}

TEST(PosixChildren, ThePidIsTheClientsNotTheShells) {
  PosixPlatform platform;
  ChildStart started = platform.start_child(child_command("sleep"));
  ASSERT_TRUE(started.child);
  const pid_t pid = static_cast<pid_t>(started.child->pid());
  // The shell's exec may not have happened yet at the first look.
  EXPECT_TRUE(wait_until(
      [&] {
        char now[4096] = {};
        readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), now, sizeof(now) - 1);
        return self_path() == now;
      },
      5000));
  // A group of its own, so that a tree end reaches what it starts.
  EXPECT_EQ(group_of(pid), std::optional<pid_t>(pid));
  EXPECT_TRUE(platform.end_process_tree(started.child->pid()));
  EXPECT_EQ(started.child->wait(kEndsWithinMs), ChildProcess::Wait::ended);
}

TEST(PosixChildren, NamedStreamsAreAppendedToAndMadeWhenMissing) {
  PosixPlatform platform;
  TempFolder folder;
  const std::string out = folder.file("out");
  const std::string err = folder.file("new-err");
  write_file(out, "before\n");
  ChildStart started =
      platform.start_child(child_command("both to-out to-err"), ChildStreams{out, err});
  ASSERT_TRUE(started.child);
  ASSERT_EQ(started.child->wait(kEndsWithinMs), ChildProcess::Wait::ended);
  EXPECT_EQ(read_file(out), "before\nto-out");
  EXPECT_EQ(read_file(err), "to-err");
  struct stat seen {};
  ASSERT_EQ(stat(err.c_str(), &seen), 0);
  EXPECT_EQ(seen.st_mode & 0777, 0644u & ~static_cast<unsigned>(umask(022)));
}

TEST(PosixChildren, TheNullDeviceByEitherName) {
  PosixPlatform platform;
  for (const char* name : {"NUL", "/dev/null"}) {
    ChildStart started =
        platform.start_child(child_command("both lost lost"), ChildStreams{name, name});
    ASSERT_TRUE(started.child) << name;
    ASSERT_EQ(started.child->wait(kEndsWithinMs), ChildProcess::Wait::ended) << name;
    EXPECT_EQ(started.child->exit_code(), std::optional<unsigned long>(0)) << name;
    EXPECT_NE(access("NUL", F_OK), 0) << "a file named NUL was made for " << name;
  }
}

TEST(PosixChildren, StandardInputIsAtItsEnd) {
  PosixPlatform platform;
  EXPECT_EQ(output_of(platform, "stdin"), "[]");
}

TEST(PosixChildren, NoDescriptorOfOursIsInheritedEvenWhileAnotherThreadOpensFiles) {
  PosixPlatform platform;
  TempFolder folder;
  // Opened the way a C library without close-on-exec opens: inheritable.
  const int held = open(folder.file("held").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(held, 0);
  std::atomic<bool> stop{false};
  std::thread opener([&] {
    while (!stop.load()) {
      if (std::FILE* f = std::fopen(folder.file("churn").c_str(), "w")) std::fclose(f);
    }
  });
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(output_of(platform, "descriptors"), "0 1 2") << round;
  }
  stop = true;
  opener.join();
  close(held);
}

TEST(PosixChildren, SignalsAreNeitherBlockedNorIgnored) {
  PosixPlatform platform;
  // The runner blocks SIGINT, SIGTERM and SIGHUP and ignores SIGPIPE.
  EXPECT_EQ(output_of(platform, "signal-state"), "0");
}

TEST(PosixChildren, AWaitTimesOutThenEndsOnceTheTreeIsEnded) {
  PosixPlatform platform;
  ChildStart started = platform.start_child(child_command("sleep"));
  ASSERT_TRUE(started.child);
  EXPECT_EQ(started.child->wait(100), ChildProcess::Wait::timed_out);
  EXPECT_TRUE(started.child->still_active());
  EXPECT_EQ(started.child->exit_code(), std::nullopt);
  EXPECT_TRUE(platform.end_process_tree(started.child->pid()));
  EXPECT_EQ(started.child->wait(kEndsWithinMs), ChildProcess::Wait::ended);
  EXPECT_FALSE(started.child->still_active());
  EXPECT_EQ(started.child->exit_code(), std::optional<unsigned long>(128 + SIGKILL));
}

TEST(PosixChildren, AFloodOfOutputArrivesWhole) {
  PosixPlatform platform;
  EXPECT_EQ(output_of(platform, "flood 4194304").size(), 4194304u);
}

TEST(PosixChildren, AStreamThatCannotBeOpenedFailsTheStartWithItsErrno) {
  PosixPlatform platform;
  ChildStart started =
      platform.start_child(child_command("exit 0 x"), ChildStreams{"/nonexistent/folder/out", ""});
  EXPECT_FALSE(started.child);
  EXPECT_EQ(started.error, static_cast<unsigned long>(ENOENT));
  EXPECT_EQ(platform.last_error(), static_cast<unsigned long>(ENOENT));
  EXPECT_EQ(platform.error_message(started.error), "No such file or directory");
}

TEST(PosixChildren, AMissingProgramEndsAs127AsShellsReportIt) {
  PosixPlatform platform;
  TempFolder folder;
  ChildStart started =
      platform.start_child("/nonexistent/client -l root", ChildStreams{"", folder.file("err")});
  ASSERT_TRUE(started.child);
  ASSERT_EQ(started.child->wait(kEndsWithinMs), ChildProcess::Wait::ended);
  EXPECT_EQ(started.child->exit_code(), std::optional<unsigned long>(127));
}

TEST(PosixChildren, TheInterpreterRunsAWholeLine) {
  PosixPlatform platform;
  TempFolder folder;
  const std::string out = folder.file("out");
  EXPECT_EQ(platform.run_interpreter("echo one > '" + out + "'; echo two >> '" + out + "'; exit 3"),
            3);
  EXPECT_EQ(read_file(out), "one\ntwo\n");
}

}  // namespace
}  // namespace orvex::posixtest
