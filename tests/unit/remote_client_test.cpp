// The client check before the first controller command, and the host left
// out where the system has no host commands.
#include "discovery/remote_client.h"

#include "app/driver.h"
#include "discovery/probe.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class RemoteClientTest : public CoreTest {
 protected:
  struct Checked {
    MaybeEnd end;
    std::string err;
  };
  // Hands over the whole list of controllers in one call, as the check is made for the run.
  // Controllers, settings and the fake's missing programs must be in place before it.
  Checked check() {
    testing::internal::CaptureStderr();
    Checked checked;
    checked.end = check_remote_client(test::run_sink(), settings(),
                                      process_state().controllers.records);
    checked.err = testing::internal::GetCapturedStderr();
    return checked;
  }
  // The first word of the controllers' lines, whatever the build names it.
  std::string client() {
    // Needs at least one controller, because front() on an empty list is undefined. It also reads
    // the current settings, so ssh must be set first. Taking the name from the real prefix keeps
    // the tests in step with the command lines that the run would use.
    const std::string prefix = build_remote_prefix(process_state().controllers.records.front(),
                                                   settings());
    return prefix.substr(0, prefix.find(' '));
  }
};

TEST_F(RemoteClientTest, MissingClientEndsTheRunNamingItsPackage) {
  struct Case {
    const char* label;
    bool ssh;
    const char* package;
    const char* advice;
  };
  const Case cases[] = {
      {"rsh", false, "rsh-client",
       "Install Debian's package rsh-client (apt-get install rsh-client), or put the folder "
       "that holds CLIENT on the PATH."},
      {"plink", true, "putty-tools",
       "Install Debian's package putty-tools (apt-get install putty-tools), or put the folder "
       "that holds CLIENT on the PATH."},
      {"no package known", false, "", "Put the folder that holds it on the PATH."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one fixture, so records, fake call lists and the error log are emptied each
    // time. Otherwise the lookups and log text of an earlier case would count in the next.
    process_state().controllers.records.clear();
    fake().started.clear();
    fake().interpreted.clear();
    fake().programs_looked_for.clear();
    test::write_file(process_state().error_log, "");
    settings_to_set().ssh = c.ssh;
    add_controller("c1");
    add_controller("c2");
    const std::string name = client();
    // Keyed by the very name the check will look up; the entry also supplies the package that the
    // advice has to mention.
    fake().missing_programs = {{name, MissingProgram{name, c.package}}};

    Checked checked = check();

    // An ASSERT, because the next line reads through the optional.
    ASSERT_TRUE(checked.end.has_value());
    EXPECT_EQ(checked.end->status, kExitFailed);
    std::string advice = c.advice;
    // The advice for an unknown package has no CLIENT in it, and replace at npos would throw,
    // hence the test first. 6 is the length of the word CLIENT.
    if (advice.find("CLIENT") != std::string::npos) advice.replace(advice.find("CLIENT"), 6, name);
    const std::string text = "The remote-shell client " + name + (c.ssh ? " (for -S)" : "") +
                             " is not on the PATH. " + advice + " Quitting.";
    // The same sentence goes to two places under different headings: ERROR on standard error,
    // FATAL in the error log.
    EXPECT_EQ(checked.err, "ERROR: " + text + "\n");
    EXPECT_THAT(error_log(), HasSubstr(" : FATAL: " + text + " "));
    // Asked once for the run, not per controller; nothing started before.
    EXPECT_THAT(fake().programs_looked_for, ElementsAre(name));
    EXPECT_THAT(fake().started, IsEmpty());
    EXPECT_THAT(fake().interpreted, IsEmpty());
  }
}

// With no controllers there is nothing to reach, so not even a lookup is made. In the second half
// another client is missing, which must not matter: the lookup list shows that the check really
// ran and asked for its own client only.
TEST_F(RemoteClientTest, FoundClientOrNoControllerSaysNothing) {
  Checked none = check();
  EXPECT_FALSE(none.end.has_value());
  EXPECT_THAT(fake().programs_looked_for, IsEmpty());

  add_controller("c1");
  fake().missing_programs = {{"some-other-client", MissingProgram{"some-other-client", "x"}}};
  Checked found = check();
  EXPECT_FALSE(found.end.has_value());
  EXPECT_EQ(found.err, "");
  EXPECT_THAT(fake().programs_looked_for, ElementsAre(client()));
  EXPECT_EQ(error_log(), "");
}

// Without the host's own commands the run collects what -F collects, and
// says so once; -F itself, or a system that has them, changes nothing.
TEST_F(RemoteClientTest, HostLeftOutWithoutItsCommandsAsWithF) {
  const std::string warning =
      "WARNING: This build has no commands for the local host yet: the host is left out, as "
      "with -F.\n";
  struct Case {
    const char* label;
    bool host_commands;
    // 1 collects the host, 0 is the state that -F leaves behind.
    int host_capture_given;
    int quiet;
    int host_capture_after;
    std::string err;
  };
  // With -q the warning goes but the host is still left out, so the value afterwards is 0 in both
  // of the first two cases.
  const Case cases[] = {
      {"no host commands", false, 1, 0, 0, warning},
      {"no host commands, -q", false, 1, 1, 0, ""},
      {"no host commands, -F given", false, 0, 0, 0, ""},
      {"host commands", true, 1, 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fake().host_commands = c.host_commands;
    settings_to_set().host_capture = c.host_capture_given;
    settings_to_set().quiet = c.quiet;
    testing::internal::CaptureStderr();
    // Called twice on purpose. The first call leaves host_capture at 0, the same state as in the
    // -F case, which expects silence, so the second call must add no further warning.
    leave_out_host_without_its_commands(test::run_sink());
    leave_out_host_without_its_commands(test::run_sink());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(settings().host_capture, c.host_capture_after);
  }
}

}  // namespace
}  // namespace orvex
