// Environment, names, the console handler and performance counters.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/platform.h"
#include "test_children.h"

namespace orvex {
namespace {

using wintest::child_command;
using wintest::StdoutCapture;

struct EnvironmentCase {
  const char* name;
  const char* set_name;                // nullptr: removed
  std::string set_value;
  const char* query;
  std::optional<std::string> expected;
};

TEST(EnvironmentTest, ReadsVariablesOfAnyLength) {
  const std::string long_value(5000, 'x');
  const EnvironmentCase cases[] = {
      {"unset", "ORVEX_ENV_A", "", "ORVEX_ENV_A", std::nullopt},
      {"empty", "ORVEX_ENV_B", "", "ORVEX_ENV_B", std::string()},
      {"plain", "ORVEX_ENV_C", "C:\\Temp dir", "ORVEX_ENV_C", std::string("C:\\Temp dir")},
      {"longer than any buffer", "ORVEX_ENV_D", long_value, "ORVEX_ENV_D", long_value},
      {"name in another case", "ORVEX_ENV_E", "mixed", "orvex_env_e", std::string("mixed")},
  };
  for (const EnvironmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool removed = c.expected == std::nullopt;
    ASSERT_TRUE(SetEnvironmentVariableA(c.set_name, removed ? nullptr : c.set_value.c_str()) ||
                removed);
    EXPECT_EQ(platform().environment(c.query), c.expected);
  }
}

TEST(HostTest, ComputerNameMatchesTheEnvironment) {
  std::string name = platform().computer_name();
  ASSERT_FALSE(name.empty());
  std::optional<std::string> from_environment = platform().environment("COMPUTERNAME");
  ASSERT_TRUE(from_environment.has_value());
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.c_str(), -1,
                           from_environment->c_str(), -1),
            CSTR_EQUAL)
      << name << " vs " << *from_environment;
}

TEST(HostTest, TempPathIsAnExistingFolderWithoutTrailingBackslash) {
  std::string path = platform().system_temp_path();
  ASSERT_FALSE(path.empty());
  EXPECT_NE(path.back(), '\\');
  DWORD attributes = GetFileAttributesA(path.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Without a manifest every system since Vista reports major version 6 (8 and
// later report 6.2), and so does Wine; the monitors need 5 or more.
TEST(HostTest, MajorVersionSelectsTheModernCounterSet) {
  EXPECT_EQ(platform().os_major_version(), 6);
}

bool ignore_event(ConsoleEvent) { return false; }

TEST(ConsoleTest, HandlerRegistrationSucceeds) {
  EXPECT_TRUE(platform().install_console_handler(ignore_event));
  EXPECT_FALSE(platform().install_console_handler(nullptr));
}

// Under Wine a console event can only come from outside (SIGINT), so the
// handler's thread is stood in for by a thread of the child's own.
TEST(ExitTest, ExitProcessFlushesAndWorksFromAnotherThread) {
  StdoutCapture capture;
  ChildStart start = platform().start_child(child_command("thread-exit buffered-before-exit"));
  ASSERT_NE(start.child, nullptr);
  // Our own handle keeps the exit code readable.
  HANDLE watch = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                             start.child->pid());
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(WaitForSingleObject(watch, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(watch, &code));
  CloseHandle(watch);
  EXPECT_EQ(code, static_cast<DWORD>(wintest::kThreadExitCode));
  EXPECT_EQ(capture.text(), "buffered-before-exit");
}

// Our text reaches standard output with CR LF line ends, a short text
// through the C library's text mode, a long one turned in one piece.
TEST(WriteTextTest, LineEndsBecomeCrLfWhateverTheLength) {
  for (int lines : {3, 20000}) {
    SCOPED_TRACE(std::to_string(lines) + " lines");
    StdoutCapture capture;
    ChildStart start = platform().start_child(child_command("write-text " + std::to_string(lines)));
    ASSERT_NE(start.child, nullptr);
    ASSERT_EQ(start.child->wait(20000), ChildProcess::Wait::ended);
    EXPECT_EQ(start.child->exit_code(), std::optional<unsigned long>(0));
    std::string expected;
    for (int i = 0; i < lines; ++i) expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(capture.text(), expected);
  }
}

TEST(CounterTest, ProcessorTimeCanBeAddedAndCollected) {
  long status = -1;
  std::unique_ptr<CounterQuery> query = platform().open_counter_query(&status);
  ASSERT_EQ(status, 0);
  ASSERT_NE(query, nullptr);
  int id = -1;
  EXPECT_EQ(query->add_counter("\\Processor(_Total)\\% Processor Time", &id), 0);
  EXPECT_EQ(id, 0);
  int unused = -1;
  EXPECT_NE(query->add_counter("\\No Such Object(_Total)\\No Such Counter", &unused), 0);
  EXPECT_EQ(unused, -1);
  EXPECT_EQ(query->collect(), 0);
  long value = 0;
  EXPECT_NE(query->read_long(id + 1, &value), 0);
}

bool running_under_wine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine's PDH does not implement wildcard expansion; Windows expands into
// one path per processor.
TEST(CounterTest, ExpansionGivesThePlatformsOneOutcome) {
  const std::string wildcard = "\\Processor(*)\\% Processor Time";
  std::vector<char> buffer(4, '?');
  std::size_t length = buffer.size();
  long status = platform().expand_counter_path(wildcard, buffer.data(), &length);
  if (running_under_wine()) {
    EXPECT_EQ(static_cast<unsigned long>(status), 0xC0000BD3UL);  // PDH_NOT_IMPLEMENTED
    return;
  }
  // Too small a buffer asks for the size; that size then holds the list.
  ASSERT_EQ(status, kCounterMoreData);
  ASSERT_GT(length, buffer.size());
  buffer.assign(length + 1, '?');
  length = buffer.size();
  ASSERT_EQ(platform().expand_counter_path(wildcard, buffer.data(), &length), 0);
  std::vector<std::string> paths;
  for (const char* path = buffer.data(); *path != '\0'; path += paths.back().size() + 1) {
    paths.emplace_back(path);
  }
  ASSERT_FALSE(paths.empty());
  for (const std::string& path : paths) {
    EXPECT_NE(path.find("% Processor Time"), std::string::npos) << path;
    EXPECT_EQ(path.find('*'), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace orvex
