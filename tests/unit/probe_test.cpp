// The connection probe's switches: what -c, -M and --skip_vifs leave out.
#include "discovery/probe.h"

#include <algorithm>

#include "support/scripted_controller.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using test::ScriptedController;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Scripts a controller that answers each question of the probe, so a test changes one setting and
// sees which questions and results disappear.
class ProbeTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    controller_.set("version", "Quendal Release 7.2.3: Mon Jan 12 2009\n");
    controller_.set("help", "statit priv sysstat\n");
    // tanvel0 is listed as running too, yet the plain probe is expected to record tv1 alone.
    controller_.set("tanvel status", "tanvel0  running\ntv1  running\n");
    controller_.set("tanvel status -r", "tanvel0  running\ntv1  running\n   Path: /vol/v1 [/etc]\n");
    controller_.set("vif status",
                    "vif1: 2 links, transmit 'IP Load balancing', VIF Type 'multi_mode'\n");
  }

  // Probes c1 with its streams captured; the record as the probe left it.
  ControllerRecord& probe() {
    // The record is returned by reference, so a test reads what the probe wrote into it; how the
    // probe ended is kept in end_.
    ControllerRecord& record = add_controller("c1");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    end_ = probe_controller(test::run_sink(), record, settings());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return record;
  }

  // Searches the lines of started children. The spaces around the text make it match the command
  // as a whole, not a part of a longer word.
  bool ran_mem_stats() {
    return std::any_of(fake().started.begin(), fake().started.end(), [](const std::string& line) {
      return line.find(" mem_stats -b ") != std::string::npos;
    });
  }

  ScriptedController controller_{fake()};
  MaybeEnd end_;
};

TEST_F(ProbeTest, PlainProbeFindsEverything) {
  ControllerRecord& record = probe();
  EXPECT_FALSE(end_.has_value());
  EXPECT_TRUE(ran_mem_stats());
  // The label is built from the number in the scripted version line: Release 7.2.3 gives
  // VALDOS7.2.3.
  EXPECT_EQ(record.release_label, "VALDOS7.2.3");
  EXPECT_THAT(record.tanvel_names, ElementsAre("tv1"));
  // The path is the word after Path: in the answer to tanvel status -r; the bracketed /etc is not
  // part of it.
  EXPECT_THAT(record.tanvel_paths, ElementsAre("/vol/v1"));
  EXPECT_THAT(record.vif_names, ElementsAre("vif1"));
}

TEST_F(ProbeTest, ConfigOnlySkipsTheMemoryBaseline) {
  settings_to_set().config_only = 1;
  ControllerRecord& record = probe();
  EXPECT_FALSE(end_.has_value());
  EXPECT_FALSE(ran_mem_stats());
  EXPECT_EQ(record.release_label, "VALDOS7.2.3");
}

TEST_F(ProbeTest, RestrictedModeAsksForNeitherTanvelsNorInterfaces) {
  settings_to_set().restricted_mode = 1;
  ControllerRecord& record = probe();
  EXPECT_FALSE(end_.has_value());
  EXPECT_THAT(record.tanvel_names, IsEmpty());
  EXPECT_THAT(record.tanvel_paths, IsEmpty());
  EXPECT_THAT(record.vif_names, IsEmpty());
  // ElementsAre fixes the order and the number of questions, so one further question of any kind
  // would fail here. The version is asked twice, before and after help.
  EXPECT_THAT(controller_.asked, ElementsAre("version", "help", "version"));
}

TEST_F(ProbeTest, SkipVifsKeepsTanvelsButAsksForNoInterface) {
  settings_to_set().skip_vifs = 1;
  ControllerRecord& record = probe();
  EXPECT_FALSE(end_.has_value());
  EXPECT_THAT(record.tanvel_names, ElementsAre("tv1"));
  EXPECT_THAT(record.vif_names, IsEmpty());
  EXPECT_EQ(std::count(controller_.asked.begin(), controller_.asked.end(), "vif status"), 0);
}

// The message names what the controller answered instead of its version,
// and says what becomes of the run; the error log keeps the same.
TEST_F(ProbeTest, ControllerThatDoesNotAnswerEndsTheRunOrIsLeftOut) {
  // Replaces the answer given in SetUp with a client's error text, which holds no release.
  controller_.set("version", "rsh: unknown host\n");
  for (bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "--skip_unreachable" : "plain");
    settings_to_set().skip_unreachable = skip;
    const std::string outcome = skip ? "Leaving it out (--skip_unreachable)." : "Quitting.";
    testing::internal::CaptureStderr();
    // A second name gives the second pass a fresh record, so its unreachable mark cannot be left
    // from the first. The error log is not emptied between passes; the name also tells their lines
    // apart.
    ControllerRecord& record = add_controller(skip ? "c2" : "c1");
    MaybeEnd end = probe_controller(test::run_sink(), record, settings());
    const std::string name = record.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "RSH to filer " + name + " fails! " + outcome + "\n" +
                  "  The first line of its answer to version: rsh: unknown host\n");
    // An end comes back in both passes, with the same status and the temp directory kept. It does
    // not show by itself whether the run goes on, so a caller has to look at skip_unreachable as
    // well.
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->status, 1);
    EXPECT_FALSE(end->remove_temp);
    EXPECT_TRUE(record.unreachable);
    // FATAL stands in the log only when the run quits; a controller left out is logged without it.
    EXPECT_THAT(error_log(), HasSubstr(std::string(skip ? " : " : " : FATAL: ") + "RSH to filer " +
                                       name + " fails! " + outcome + " \r\n"));
    EXPECT_THAT(error_log(), HasSubstr(" : " + name + ": the first line of its answer to version: "
                                       "rsh: unknown host \r\n"));
  }
}

}  // namespace
}  // namespace orvex
