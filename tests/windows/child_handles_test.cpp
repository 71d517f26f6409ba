// What a child gets of ours: an empty standard input, no handle beyond its
// three standard ones, and an end that takes its whole tree with it. Each
// table holds a plain inheriting start as its control, so that a row shows
// what the system really hands on.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_children.h"

namespace orvex {
namespace {

using wintest::child_command;
using wintest::StdoutCapture;
using wintest::TempFile;
using wintest::wait_until;

constexpr unsigned long kEndsSoonMs = 20000;
constexpr unsigned long kGoneWithinMs = 10000;

// How a row starts the line and waits for it; the child's exit status.
using Starter = std::function<int(const std::string& line)>;

// Wine under load refuses a start now and then (error 1359) and takes the
// next; the product tries again too.
constexpr unsigned long kRefusedForNow = ERROR_INTERNAL_ERROR;

ChildStart retried(const std::function<ChildStart()>& start) {
  ChildStart started = start();
  for (int i = 0; i < 5 && !started.child && started.error == kRefusedForNow; ++i) {
    Sleep(200);
    started = start();
  }
  return started;
}

int waited(ChildStart start) {
  if (!start.child) return -1000 - static_cast<int>(start.error);
  if (start.child->wait(kEndsSoonMs) != ChildProcess::Wait::ended) return -1;
  return static_cast<int>(start.child->exit_code().value_or(-2));
}

// The control: CreateProcess handing on every inheritable handle, the
// standard ones taken over as children always had them.
int plain_start(const std::string& line) {
  std::string copy = line;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  BOOL started = FALSE;
  for (int i = 0; i < 6 && !started; ++i) {
    if (i > 0) Sleep(200);
    started = CreateProcessA(nullptr, &copy[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &info);
    if (!started && GetLastError() != kRefusedForNow) break;
  }
  if (!started) return -1000 - static_cast<int>(GetLastError());
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, kEndsSoonMs);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  return static_cast<int>(code);
}

struct StartCase {
  const char* name;
  Starter start;
  bool gets_ours;  // the child sees what we hand on by inheritance
};

std::vector<StartCase> start_cases() {
  return {
      {"plain inheriting start (control)", plain_start, true},
      {"start_child",
       [](const std::string& line) {
         return waited(retried([&] { return platform().start_child(line); }));
       },
       false},
      {"start_interpreter",
       [](const std::string& line) {
         return waited(retried([&] { return platform().start_interpreter(line); }));
       },
       false},
      {"run_interpreter", [](const std::string& line) { return platform().run_interpreter(line); },
       false},
  };
}

SECURITY_ATTRIBUTES inheritable() { return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

TEST(ChildHandlesTest, ChildrenReadAnEmptyStandardInput) {
  TempFile input("stdin");
  {
    std::ofstream out(input.path(), std::ios::binary);
    out << "typed ahead";
  }
  SECURITY_ATTRIBUTES sa = inheritable();
  HANDLE ours = CreateFileA(input.path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &sa, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(ours, INVALID_HANDLE_VALUE);
  HANDLE original = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, ours);
  for (const StartCase& c : start_cases()) {
    SCOPED_TRACE(c.name);
    // Children that inherit our input share its position: each row reads
    // from the start.
    SetFilePointer(ours, 0, nullptr, FILE_BEGIN);
    StdoutCapture capture;
    EXPECT_EQ(c.start(child_command("read-stdin")), 0);
    EXPECT_EQ(capture.text(), c.gets_ours ? "[typed ahead]" : "[]");
  }
  SetStdHandle(STD_INPUT_HANDLE, original);
  CloseHandle(ours);
}

TEST(ChildHandlesTest, OnlyTheStandardHandlesAreHandedOn) {
  TempFile target("leak");
  SECURITY_ATTRIBUTES sa = inheritable();
  HANDLE file = CreateFileA(target.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::string line =
      child_command("write-handle " + std::to_string(reinterpret_cast<ULONG_PTR>(file)));
  std::size_t before = 0;
  for (const StartCase& c : start_cases()) {
    SCOPED_TRACE(c.name);
    StdoutCapture capture;
    EXPECT_EQ(c.start(line), c.gets_ours ? 0 : 1);
    std::size_t now = target.contents().size();
    EXPECT_EQ(now - before, c.gets_ours ? 6u : 0u);
    before = now;
  }
  CloseHandle(file);
}

bool is_listed(unsigned long pid) {
  std::vector<ProcessEntry> all = platform().list_processes();
  return std::any_of(all.begin(), all.end(), [pid](const ProcessEntry& e) { return e.pid == pid; });
}

struct TreeCase {
  const char* name;
  const char* mode;
  bool root_ends_first;  // the root has ended by itself before the tree is ended
};

TEST(ProcessTreeTest, EndingATreeEndsEveryDescendant) {
  const TreeCase cases[] = {
      {"root and grandchild alive", "grandchild", false},
      {"root gone, grandchild alive", "grandchild-exit", true},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile pid_file("tree");
    const std::string line = child_command(std::string(c.mode) + " \"" + pid_file.path() + "\"");
    ChildStart start = retried([&] { return platform().start_child(line); });
    ASSERT_NE(start.child, nullptr) << "error " << start.error;
    ASSERT_TRUE(wait_until(
        [&] { return std::strtoul(pid_file.contents().c_str(), nullptr, 10) != 0; }, kEndsSoonMs));
    const unsigned long grandchild = std::strtoul(pid_file.contents().c_str(), nullptr, 10);
    EXPECT_EQ(start.child->wait(c.root_ends_first ? kEndsSoonMs : 200),
              c.root_ends_first ? ChildProcess::Wait::ended : ChildProcess::Wait::timed_out);
    ASSERT_TRUE(is_listed(grandchild));

    EXPECT_TRUE(platform().end_process_tree(start.child->pid()));
    EXPECT_EQ(start.child->wait(0), ChildProcess::Wait::ended);
    EXPECT_TRUE(wait_until([&] { return !is_listed(grandchild); }, kGoneWithinMs))
        << "grandchild " << grandchild << " survived";
    if (is_listed(grandchild)) platform().terminate_process(grandchild, 1);
  }
  EXPECT_TRUE(platform().end_process_tree(4294967292ul)) << "a process that is not there";
  EXPECT_TRUE(is_listed(platform().own_pid()));
}

// Once contained, every process of ours ends on our word, an orphan whose
// parent has gone too; we stay, and the system still knows us as alive and
// a made-up id as gone.
TEST(ProcessTreeTest, OwnChildrenEndWithTheirOrphansAndWeStay) {
  ASSERT_EQ(platform().contain_children(), 0u);
  const TreeCase cases[] = {
      {"root and grandchild alive", "grandchild", false},
      {"root gone, grandchild orphaned", "grandchild-exit", true},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile pid_file("own");
    const std::string line = child_command(std::string(c.mode) + " \"" + pid_file.path() + "\"");
    ChildStart start = retried([&] { return platform().start_child(line); });
    ASSERT_NE(start.child, nullptr) << "error " << start.error;
    ASSERT_TRUE(wait_until(
        [&] { return std::strtoul(pid_file.contents().c_str(), nullptr, 10) != 0; }, kEndsSoonMs));
    const unsigned long grandchild = std::strtoul(pid_file.contents().c_str(), nullptr, 10);
    if (c.root_ends_first) {
      ASSERT_EQ(start.child->wait(kEndsSoonMs), ChildProcess::Wait::ended);
    }
    ASSERT_TRUE(is_listed(grandchild));

    // At least ours: an earlier test of this process may have left one.
    EXPECT_GE(platform().end_own_children(), c.root_ends_first ? 1u : 2u);
    EXPECT_EQ(start.child->wait(0), ChildProcess::Wait::ended);
    EXPECT_FALSE(is_listed(grandchild)) << "grandchild " << grandchild << " survived";
    if (is_listed(grandchild)) platform().terminate_process(grandchild, 1);
  }
  EXPECT_TRUE(platform().process_alive(platform().own_pid()));
  EXPECT_FALSE(platform().process_alive(4294967292ul));
}

}  // namespace
}  // namespace orvex
