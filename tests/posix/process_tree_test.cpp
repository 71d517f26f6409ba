// Ending trees and our own children, containment, and the process list.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/posix_platform.h"
#include "test_children.h"

namespace orvex::posixtest {
namespace {

constexpr unsigned long kGoneWithinMs = 10000;

std::size_t folder_entries(const std::string& path) {
  std::size_t count = 0;
  if (DIR* listing = opendir(path.c_str())) {
    while (dirent* entry = readdir(listing)) count += entry->d_name[0] != '.';
    closedir(listing);
  }
  return count;
}

TEST(PosixProcessTree, ADescendantThatLeftTheGroupEndsWithTheTree) {
  PosixPlatform platform;
  TempFolder folder;
  const std::string pid_file = folder.file("grandchild");
  ChildStart started = platform.start_child(child_command("grandchild " + pid_file));
  ASSERT_TRUE(started.child);
  std::optional<pid_t> grandchild = wait_for_pid_file(pid_file);
  ASSERT_TRUE(grandchild);
  ASSERT_NE(group_of(*grandchild), group_of(static_cast<pid_t>(started.child->pid())));
  EXPECT_TRUE(platform.end_process_tree(started.child->pid()));
  EXPECT_TRUE(process_ended(*grandchild));
  EXPECT_EQ(started.child->wait(kGoneWithinMs), ChildProcess::Wait::ended);
}

TEST(PosixProcessTree, AProcessAlreadyGoneCountsAsEnded) {
  PosixPlatform platform;
  ChildStart started = platform.start_child(child_command("exit 0 x"), ChildStreams{"NUL", "NUL"});
  ASSERT_TRUE(started.child);
  const unsigned long pid = started.child->pid();
  ASSERT_EQ(started.child->wait(kGoneWithinMs), ChildProcess::Wait::ended);
  started.child.reset();
  EXPECT_TRUE(platform.end_process_tree(pid));
  EXPECT_FALSE(platform.end_process_tree(platform.own_pid())) << "never ourselves";
}

TEST(PosixProcessTree, OwnChildrenEndAndAStrangerIsLeftAlone) {
  PosixPlatform platform;
  TempFolder folder;
  // The child's orphan goes to us, the subreaper: to the child it is a
  // stranger, which its end of its own children must not touch.
  const std::string pid_file = folder.file("stranger");
  ChildStart started = platform.start_child(child_command("spares-strangers " + pid_file));
  ASSERT_TRUE(started.child);
  ASSERT_EQ(started.child->wait(30000), ChildProcess::Wait::ended);
  EXPECT_EQ(started.child->exit_code(), std::optional<unsigned long>(0));
  if (std::optional<pid_t> stranger = wait_for_pid_file(pid_file)) {
    kill(*stranger, SIGKILL);
    EXPECT_TRUE(wait_until([&] { return process_ended(*stranger); }, kGoneWithinMs));
  }
}

// Containment is tried in a child: a subreaper stays one for life.
TEST(PosixProcessTree, AsSubreaperOrphansComeToUsAndEndWithOurChildren) {
  PosixPlatform platform;
  TempFolder folder;
  ChildStart started =
      platform.start_child(child_command("reaps-orphans " + folder.file("orphan")));
  ASSERT_TRUE(started.child);
  ASSERT_EQ(started.child->wait(30000), ChildProcess::Wait::ended);
  EXPECT_EQ(started.child->exit_code(), std::optional<unsigned long>(0));
}

TEST(PosixProcessTree, AHardKillOfUsEndsOurChildrenWhicheverThreadStartedThem) {
  PosixPlatform platform;
  TempFolder folder;
  const std::string pid_file = folder.file("sleeper");
  ChildStart contained = platform.start_child(child_command("contained " + pid_file));
  ASSERT_TRUE(contained.child);
  std::optional<pid_t> sleeper = wait_for_pid_file(pid_file);
  if (!sleeper) {
    contained.child->wait(kGoneWithinMs);
    FAIL() << "no sleeper; status " << contained.child->exit_code().value_or(999);
  }
  ASSERT_FALSE(process_ended(*sleeper));
  kill(static_cast<pid_t>(contained.child->pid()), SIGKILL);
  ASSERT_EQ(contained.child->wait(kGoneWithinMs), ChildProcess::Wait::ended);
  const bool gone = wait_until([&] { return process_ended(*sleeper); }, kGoneWithinMs);
  if (!gone) kill(*sleeper, SIGKILL);
  EXPECT_TRUE(gone);
}

// The interpreter line's client is a grandchild: the parent-death signal
// reaches only the shell, and the watchdog must end the rest.
TEST(PosixProcessTree, AHardKillOfUsEndsAnInterpreterLinesClientOnlyWithTheWatchdog) {
  PosixPlatform platform;
  for (const bool watchdog : {true, false}) {
    SCOPED_TRACE(watchdog ? "with the watchdog" : "without it");
    TempFolder folder;
    const std::string file = folder.file("held");
    ChildStart contained = platform.start_child(
        child_command("contained-line " + file + (watchdog ? "" : " bare")));
    ASSERT_TRUE(contained.child);
    std::optional<pid_t> client = wait_for_pid_file(file + ".ready");
    if (!client) {
      contained.child->wait(kGoneWithinMs);
      FAIL() << "no client; status " << contained.child->exit_code().value_or(999);
    }
    const pid_t guard = static_cast<pid_t>(std::atol(read_file(file + ".watchdog").c_str()));
    if (watchdog) {
      ASSERT_GT(guard, 0);
      EXPECT_EQ(group_of(guard), guard) << "a group of its own";
      // Not found by a search for the program's command line.
      EXPECT_EQ(read_file("/proc/" + std::to_string(guard) + "/cmdline").c_str(),
                std::string("orvex-watchdog"));
      // Its pipe alone: none of the contained process's descriptors.
      EXPECT_EQ(folder_entries("/proc/" + std::to_string(guard) + "/fd"), 1u);
      // What is sent to the contained process's group is not for it.
      kill(-static_cast<pid_t>(contained.child->pid()), SIGTERM);
      for (int sig : {SIGINT, SIGTERM, SIGHUP}) kill(guard, sig);
      usleep(200000);
      EXPECT_FALSE(process_ended(guard));
    }
    kill(static_cast<pid_t>(contained.child->pid()), SIGKILL);
    ASSERT_EQ(contained.child->wait(kGoneWithinMs), ChildProcess::Wait::ended);
    if (watchdog) {
      const bool gone = wait_until([&] { return process_ended(*client); }, kGoneWithinMs);
      if (!gone) kill(*client, SIGKILL);
      EXPECT_TRUE(gone);
      EXPECT_TRUE(wait_until([&] { return process_ended(guard); }, kGoneWithinMs))
          << "the watchdog ends by itself";
    } else {
      // Given time to die, it does not: what the watchdog is for.
      EXPECT_FALSE(wait_until([&] { return process_ended(*client); }, 1000));
      kill(*client, SIGKILL);
      EXPECT_TRUE(wait_until([&] { return process_ended(*client); }, kGoneWithinMs));
    }
  }
}

TEST(PosixProcessTree, TheListNamesAProcessByItsExecutableBeyondFifteenCharacters) {
  PosixPlatform platform;
  ChildStart started = platform.start_child(child_command("sleep"));
  ASSERT_TRUE(started.child);
  const std::string name = self_path().substr(self_path().rfind('/') + 1);
  ASSERT_GT(name.size(), 15u);
  bool listed = wait_until(
      [&] {
        for (const ProcessEntry& entry : platform.list_processes()) {
          if (entry.pid == started.child->pid() && entry.base_name == name) return true;
        }
        return false;
      },
      5000);
  EXPECT_TRUE(listed);
  EXPECT_TRUE(platform.terminate_process(started.child->pid(), 1));
  EXPECT_EQ(started.child->wait(kGoneWithinMs), ChildProcess::Wait::ended);
  EXPECT_EQ(started.child->exit_code(), std::optional<unsigned long>(128 + SIGKILL));
}

}  // namespace
}  // namespace orvex::posixtest
