/*
 * Checks that command templates are filled in with a tanvel's name and path, and that the filled
 * lines are run on a controller for its tanvels. The first tests call the small pieces directly:
 * the expansion, the tag and the two template lists with their limits. The fixture then calls
 * run_tanvel_commands on the fake platform and judges it by the captured streams and by the
 * command lines the fake recorded, as started or, in pretend mode, as interpreted. The lists live
 * in the process-wide state, so a test fills them before the run and empties them before another
 * controller's turn.
 */
#include "catalogue/tanvel_expansion.h"

#include "catalogue/tanvel_lists.h"
#include "orvex/limits.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Holds pointers to string literals, which outlive the copies of the cases that gtest keeps.
struct ExpandCase {
  const char* name;
  const char* text;
  const char* tanvel;
  const char* path;
  const char* expected;
};
// gtest finds this by the type's own namespace, so it must stay beside the struct. Without it a
// failure would show the raw bytes of the pointers.
void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.name; }

class TanvelTemplateTest : public ::testing::TestWithParam<ExpandCase> {};

// Text that was put in is not scanned again, in either direction. The name xTLPATHx stays as it is
// although a path is at hand, and the path /vol/TLNAME keeps its last word while the template's
// own TLNAME becomes tv1.
TEST_P(TanvelTemplateTest, ReplacesNameThenPath) {
  const ExpandCase& c = GetParam();
  EXPECT_EQ(expand_tanvel_template(c.text, c.tanvel, c.path), c.expected);
}

// The last argument turns each case's name into a part of the test's name, so the names must be
// unique and hold letters, digits or underscores only; a blank would be rejected by gtest.
INSTANTIATE_TEST_SUITE_P(
    TanvelTemplates, TanvelTemplateTest,
    ::testing::Values(
        ExpandCase{"Name", "tanvel run TLNAME ifconfig -a", "tv1", "/vol/v1",
                   "tanvel run tv1 ifconfig -a"},
        ExpandCase{"Path", "rdfile TLPATH/etc/rc", "tv1", "/vol/v1", "rdfile /vol/v1/etc/rc"},
        ExpandCase{"NameTwice", "tanvel run TLNAME echo TLNAME", "tv1", "/p",
                   "tanvel run tv1 echo tv1"},
        ExpandCase{"NameHoldingThePlaceholder", "tanvel run TLNAME df", "xTLNAMEy", "/p",
                   "tanvel run xTLNAMEy df"},
        ExpandCase{"NameHoldingThePathPlaceholder", "tanvel run TLNAME qtree status", "xTLPATHx",
                   "/vol/v15", "tanvel run xTLPATHx qtree status"},
        ExpandCase{"PathHoldingTheNamePlaceholder", "rdfile TLPATH/etc/TLNAME", "tv1",
                   "/vol/TLNAME", "rdfile /vol/TLNAME/etc/tv1"},
        ExpandCase{"BothSideBySide", "TLNAMETLPATH", "a", "b", "ab"},
        ExpandCase{"NoPlaceholder", "rdfile /etc/registry", "tv1", "/p", "rdfile /etc/registry"}),
    [](const auto& info) { return std::string(info.param.name); });

// Uncut, the second tag would have 1 + 6 + 400 = 407 characters, so its exact size shows the cut
// and not the natural length.
TEST(TanvelTag, ControllerAndTanvelCutAtTheTagLimit) {
  EXPECT_EQ(tanvel_tag("ctl1", "tv1"), "ctl1:[TL]:tv1");
  EXPECT_EQ(tanvel_tag("c", std::string(400, 't')).size(), limits::kTanvelTag);
}

// The appends switch between the two lists to show that they don't share entries. A template of
// 300 letters is shortened to the limit and still takes its place as the second entry; it is not
// dropped.
TEST(TanvelLists, AppendsInOrderWithinTheLimits) {
  FakePlatformScope scope;
  append_tanvel_template(process_state().tanvel_lists.config, "tanvel run TLNAME a");
  append_tanvel_template(process_state().tanvel_lists.perf, "rdfile TLPATH/etc/b");
  append_tanvel_template(process_state().tanvel_lists.config, std::string(300, 'x'));
  ProcessState& state = process_state();
  ASSERT_EQ(state.tanvel_lists.config.size(), 2u);
  EXPECT_EQ(state.tanvel_lists.config[0], "tanvel run TLNAME a");
  EXPECT_EQ(state.tanvel_lists.config[1].size(), limits::kCommandTemplate);
  EXPECT_THAT(state.tanvel_lists.perf, ElementsAre("rdfile TLPATH/etc/b"));

  // The list already holds one entry, so this offers six more than fit. The surplus is dropped,
  // and the size stays at the limit.
  for (std::size_t i = 0; i < limits::kTanvelTemplates + 5; ++i) append_tanvel_template(process_state().tanvel_lists.perf, "p");
  EXPECT_EQ(state.tanvel_lists.perf.size(), limits::kTanvelTemplates);

  empty_tanvel_lists(process_state().tanvel_lists);
  EXPECT_THAT(state.tanvel_lists.config, IsEmpty());
  EXPECT_THAT(state.tanvel_lists.perf, IsEmpty());
}

class TanvelExpansionTest : public CoreTest {
 protected:
  // Names and paths belong together by index. The %s in the second name would garble the output if
  // a name were ever used as a format string; the tests expect it back unchanged.
  ControllerRecord& controller_with_tanvels(const std::string& name) {
    ControllerRecord& record = add_controller(name);
    record.tanvel_names = {"tv1", "tv%s2"};
    record.tanvel_paths = {"/vol/v1", "/vol/v2"};
    return record;
  }
  // Runs the expansion; returns standard output, standard error into *err.
  std::string run(const std::string& phase, std::string* err) {
    // Takes the controller added last, so a test with two controllers has to use the other
    // overload.
    return run(test::current_record(), phase, err);
  }
  // Both captures are opened and closed in here, because gtest aborts when a stream is captured
  // twice at once. The check on the result is an EXPECT, not an ASSERT, so a failure still reaches
  // the lines that close them.
  std::string run(const ControllerRecord& record, const std::string& phase, std::string* err) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(run_tanvel_commands(process_state().run_output, record,
                                     process_state().tanvel_lists, phase));
    *err = testing::internal::GetCapturedStderr();
    return testing::internal::GetCapturedStdout();
  }
};

// Both lists are filled on purpose: the silence then comes from the missing tanvels and not from a
// lack of templates.
TEST_F(TanvelExpansionTest, NoTanvelsPrintsNothing) {
  add_controller("ctl1");
  append_tanvel_template(process_state().tanvel_lists.config, "tanvel run TLNAME ifconfig -a");
  append_tanvel_template(process_state().tanvel_lists.perf, "rdfile TLPATH/etc/rc");
  std::string err;
  EXPECT_EQ(run("PRESTATS", &err), "");
  EXPECT_EQ(err, "");
  EXPECT_THAT(fake().started, IsEmpty());
}

// Without templates each tanvel still gets its BEGIN and END banner on standard output. Quiet
// removes the progress lines on standard error and leaves the banners alone.
TEST_F(TanvelExpansionTest, EmptyListsGiveBannersAndProgressOnly) {
  for (int quiet : {0, 1}) {
    SCOPED_TRACE(quiet);
    // The second pass adds another record of the same name. run takes the last one only, so the
    // expected text holds one controller's banners in both passes.
    controller_with_tanvels("ctl1");
    settings_to_set().quiet = quiet;
    std::string err;
    EXPECT_EQ(run("POSTSTATS", &err),
              "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= ctl1:[TL]:tv1\n"
              "=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= ctl1:[TL]:tv1\n"
              "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= ctl1:[TL]:tv%s2\n"
              "=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= ctl1:[TL]:tv%s2\n");
    EXPECT_EQ(err, quiet ? "" : "Tanvel: tv1\nTanvel: tv%s2\n");
    EXPECT_THAT(fake().started, IsEmpty());
  }
}

// Two tanvels times three templates give six commands. The outer order is by tanvel, and within a
// tanvel the config entries come before the perf entry.
TEST_F(TanvelExpansionTest, RunsEveryEntryInEveryTanvelUnderItsLabel) {
  controller_with_tanvels("ctl1");
  append_tanvel_template(process_state().tanvel_lists.config, "tanvel run TLNAME ifconfig -a");
  append_tanvel_template(process_state().tanvel_lists.config, "rdfile /etc/registry");
  append_tanvel_template(process_state().tanvel_lists.perf, "rdfile TLPATH/etc/rc");

  std::string err;
  std::string out = run("PRESTATS", &err);

  // The controller's remote prefix ends in a blank, and the quote after it closes the first part
  // before the remote command follows.
  const std::string prefix = "cmd /C \"rsh.exe ctl1 -l root -n \" ";
  ASSERT_EQ(fake().started.size(), 6u);
  // rfind with position 0 can match at the start only, so this is a starts-with test; what follows
  // the command on the line is left open.
  EXPECT_EQ(fake().started[0].rfind(prefix + "tanvel run tv1 ifconfig -a \"", 0), 0u);
  EXPECT_EQ(fake().started[1].rfind(prefix + "rdfile /etc/registry \"", 0), 0u);
  EXPECT_EQ(fake().started[2].rfind(prefix + "rdfile /vol/v1/etc/rc \"", 0), 0u);
  EXPECT_EQ(fake().started[3].rfind(prefix + "tanvel run tv%s2 ifconfig -a \"", 0), 0u);
  EXPECT_EQ(fake().started[4].rfind(prefix + "rdfile /etc/registry \"", 0), 0u);
  EXPECT_EQ(fake().started[5].rfind(prefix + "rdfile /vol/v2/etc/rc \"", 0), 0u);

  // The banners in the order they must appear.
  const std::vector<std::string> in_order = {
      "=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= ctl1:[TL]:tv1\n",
      "=-=-=-=-=-= CONFIG ctl1:[TL]:tv1 PRESTATS =-=-=-=-=-= tanvel run tv1 ifconfig -a\n",
      "=-=-=-=-=-= CONFIG ctl1:[TL]:tv1 PRESTATS =-=-=-=-=-= rdfile /etc/registry\n",
      "=-=-=-=-=-= PERF ctl1:[TL]:tv1 PRESTATS =-=-=-=-=-= rdfile /vol/v1/etc/rc\n",
      "=-=-=-=-=-= END PRESTATS =-=-=-=-=-= ctl1:[TL]:tv1\n",
      "=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= ctl1:[TL]:tv%s2\n",
      "=-=-=-=-=-= CONFIG ctl1:[TL]:tv%s2 PRESTATS =-=-=-=-=-= tanvel run tv%s2 ifconfig -a\n",
      "=-=-=-=-=-= CONFIG ctl1:[TL]:tv%s2 PRESTATS =-=-=-=-=-= rdfile /etc/registry\n",
      "=-=-=-=-=-= PERF ctl1:[TL]:tv%s2 PRESTATS =-=-=-=-=-= rdfile /vol/v2/etc/rc\n",
      "=-=-=-=-=-= END PRESTATS =-=-=-=-=-= ctl1:[TL]:tv%s2\n",
  };
  // The search goes on behind the last match, so a banner that comes too early is not found. Other
  // output may stand between the banners.
  std::size_t at = 0;
  for (const std::string& line : in_order) {
    std::size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "in\n" << out;
    at = found + line.size();
  }
  // The sink keeps the label of the last section, here the perf entry of the second tanvel.
  EXPECT_EQ(process_state().run_output.section_label(), "PERF ctl1:[TL]:tv%s2 PRESTATS");
}

// In pretend mode the expanded line goes to the interpreter behind an echo. The template names
// TLNAME twice in a row, and both places are filled.
TEST_F(TanvelExpansionTest, PretendModeEchoesTheExpandedCommands) {
  controller_with_tanvels("ctl1");
  settings_to_set().pretend = 1;
  append_tanvel_template(process_state().tanvel_lists.perf, "tanvel run TLNAME TLNAME sysstat");
  std::string err;
  run("POSTSTATS", &err);
  EXPECT_THAT(fake().interpreted, ElementsAre("echo Filer: tanvel run tv1 tv1 sysstat",
                                              "echo Filer: tanvel run tv%s2 tv%s2 sysstat"));
}

// The reference to the first record survives the second add because add_controller reserves room
// for 16 records before it appends.
TEST_F(TanvelExpansionTest, SecondControllerRunsOnlyItsOwnEntries) {
  ControllerRecord& first = controller_with_tanvels("ctl1");
  ControllerRecord& second = controller_with_tanvels("ctl2");
  settings_to_set().pretend = 1;
  std::string err;

  empty_tanvel_lists(process_state().tanvel_lists);
  append_tanvel_template(process_state().tanvel_lists.perf, "first TLNAME");
  run(first, "PRESTATS", &err);

  // The lists are shared by the controllers. Without this second emptying, ctl2 would run the
  // "first" template as well.
  empty_tanvel_lists(process_state().tanvel_lists);
  append_tanvel_template(process_state().tanvel_lists.perf, "second TLNAME");
  run(second, "PRESTATS", &err);

  // The fake's record runs on over both calls, so two controllers with two tanvels each give four
  // lines, in the order of the runs.
  EXPECT_THAT(fake().interpreted,
              ElementsAre("echo Filer: first tv1", "echo Filer: first tv%s2",
                          "echo Filer: second tv1", "echo Filer: second tv%s2"));
}

}  // namespace
}  // namespace orvex
