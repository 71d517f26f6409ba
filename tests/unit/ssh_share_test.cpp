// One held SSH connection per controller: which lines carry -share, and
// every way sharing stops without a command's answer going missing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/phases.h"
#include "discovery/probe.h"
#include "exec/capture.h"
#include "exec/command_forms.h"
#include "exec/shared_connections.h"
#include "exec/ssh_shares.h"
#include "support/scripted_controller.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using ::testing::HasSubstr;
using ::testing::Not;

// Checks SSH sharing on a fake platform whose script answers plink lines by the words in them. The
// first fixture steers that script through flags for the holder, the upstream and the command; its
// tests set the flags around start() and run_commands(), then count the lines started, interpreted
// and logged. The second fixture keeps two holders up through a poststats phase and notes whether
// c1's had ended when c2's first line came. None of the three strings below contains another, so a
// shared line never counts as a plain one or as the holder's, and the quote that closes the last
// two ties them to lines carrying a command.
constexpr const char kHolder[] = "plink.exe -share -N -ssh -x -a -batch -l root c1";
constexpr const char kShared[] = "plink.exe -share -ssh -x -a -batch -l root c1 \"";
constexpr const char kPlain[] = "plink.exe -ssh -x -a -batch -l root c1 \"";

class SshShareTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    settings_to_set().ssh = true;
    settings_to_set().ssh_share = true;
    record_ = &add_controller("c1");
    // The prefix is computed from the settings, so the ssh words are set before this call.
    record_->remote_prefix = build_remote_prefix(*record_, settings());
    controller_.set("help", "statit priv\n");
    // The three kinds of line are told apart by their words: the holder has -share -N, the query
    // has -shareexists, and a command has -share directly before -ssh. With both command flags
    // set, the drop would win over the plain failure.
    fake().child_script = [this](const std::string& line) {
      FakePlatform::ChildScript script;
      if (line.find("-share -N") != std::string::npos) {
        script.start_fails = holder_start_fails_;
        // Reads the flag when asked, not when the holder starts, so a test can let a running
        // holder die by clearing holder_runs_. A tree ended by the code under test counts as dead
        // too.
        script.active = [this](unsigned long pid) {
          return holder_runs_ && !fake().tree_ended(pid);
        };
      } else if (line.find("-shareexists") != std::string::npos) {
        // Exit status 0 says a shared connection exists and 1 says none does. The time test lets
        // the upstream appear late: set 120 ms ahead, queries before that moment get 1 and later
        // ones 0.
        const bool up = upstream_exists_ && fake().monotonic_ms() >= upstream_from_ms_;
        script.exit_code = up ? 0 : 1;
      } else if (line.find(kShared) != std::string::npos && drop_on_shared_) {
        // The connection goes while the command runs: plink's fatal status.
        // The holder is seen to end a moment later, or at once.
        script.effect = [this] {
          upstream_exists_ = false;
          if (!holder_outlives_drop_) holder_runs_ = false;
        };
        script.exit_code = 1;
      } else if (line.find(kShared) != std::string::npos && shared_fails_) {
        script.exit_code = 1;  // the command's own failure
      }
      return script;
    };
  }

  // What the start said on standard error.
  std::string start() {
    // Captures standard error alone; the lines for the error log are read separately through
    // count_in_log().
    testing::internal::CaptureStderr();
    start_sharing(test::run_sink(), *record_, settings());
    return testing::internal::GetCapturedStderr();
  }

  // A foreground command and a capture, as the phases run them.
  void run_commands() {
    // The two commands leave by different ways: the foreground one shows up in the fake's started
    // lines, the capture in its interpreted lines. One call therefore adds one to each list,
    // shared or plain.
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_controller_command(test::run_sink(), *record_, "sysstat -x 1"),
              RunOutcome::completed);
    CaptureLines help = capture_lines(test::run_sink(), *record_, "help");
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(help.end.has_value());
  }

  long count_started(const std::string& text) {
    const auto& lines = fake().started;
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }
  long count_interpreted(const std::string& text) {
    const auto& lines = fake().interpreted;
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }
  long count_in_log(const std::string& text) const {
    const std::string log = error_log();
    long count = 0;
    // Steps on by one character, not by the length of the text, and an empty log gives 0. The
    // count covers the whole log, so a test with several rounds empties the file between them.
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
      ++count;
    }
    return count;
  }

  ControllerRecord* record_ = nullptr;
  test::ScriptedController controller_{fake()};
  bool upstream_exists_ = true;
  // With 0 the upstream is there from the first query, provided upstream_exists_ is set.
  long long upstream_from_ms_ = 0;  // on the fake clock
  bool holder_runs_ = true;
  bool holder_start_fails_ = false;
  bool drop_on_shared_ = false;
  // Matters only together with drop_on_shared_: the upstream is gone but the holder's process
  // still reads as active.
  bool holder_outlives_drop_ = false;
  bool shared_fails_ = false;
};

TEST_F(SshShareTest, HolderCarriesTheForegroundCommands) {
  start();
  // An assert, because the lines below index the first two entries.
  ASSERT_GE(fake().started.size(), 2u);
  EXPECT_EQ(fake().started[0], kHolder);
  EXPECT_EQ(fake().started_streams[0].output_file, "NUL");
  EXPECT_EQ(fake().started_streams[0].error_file, "NUL");
  EXPECT_THAT(fake().started[1], HasSubstr("plink.exe -shareexists -ssh"));
  run_commands();
  EXPECT_EQ(count_started(kShared), 1);
  EXPECT_EQ(count_interpreted(kShared), 1);
  // Both ways are added up, so neither the foreground command nor the capture may have connected
  // on its own.
  EXPECT_EQ(count_started(kPlain) + count_interpreted(kPlain), 0);
  // The logs read as without sharing: the plain line, and one line on the holder.
  EXPECT_EQ(count_in_log(kPlain), 1);
  EXPECT_EQ(count_in_log("c1: sharing one SSH connection"), 1);
  EXPECT_THAT(error_log(), Not(HasSubstr(kShared)));

  end_all_sharing(test::run_sink());
  EXPECT_TRUE(fake().tree_ended(4000));
  // The same two commands still complete after sharing has ended. The plain count was 0 before, so
  // the 1 below comes from this call.
  run_commands();
  EXPECT_EQ(count_started(kPlain), 1);
}

TEST_F(SshShareTest, CommandsGoUnsharedWhenTheHolderDoesNotServe) {
  struct Case {
    const char* name;
    bool start_fails;
    bool runs;
    bool upstream;
    const char* logged;
  };
  const Case cases[] = {
      {"holder cannot start", true, true, false, "the holding SSH connection could not be started"},
      {"holder ends at once", false, false, false, "the holding SSH connection ended at its start"},
      {"no upstream appears", false, true, false, "no shared SSH connection exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's share and records; otherwise its holder, its ended trees and its
    // log lines would count in this case.
    ssh_shares().reset();
    fake().started.clear();
    fake().interpreted.clear();
    fake().ended_trees.clear();
    test::write_file(process_state().error_log, "");
    holder_start_fails_ = c.start_fails;
    holder_runs_ = c.runs;
    upstream_exists_ = c.upstream;
    const std::string err = start();
    // Run twice to show that the decision lasts: two plain foreground starts, yet one line in the
    // log giving the reason.
    run_commands();
    run_commands();
    // Said once on the console as well.
    EXPECT_EQ(err.find(c.logged), err.rfind(c.logged)) << err;
    // Needed beside the check above, which also holds when the text is missing, as find and rfind
    // then both give npos.
    EXPECT_NE(err.find(std::string("WARNING: c1: ") + c.logged), std::string::npos) << err;
    EXPECT_EQ(count_started(kShared) + count_interpreted(kShared), 0);
    EXPECT_EQ(count_started(kPlain), 2);
    EXPECT_EQ(count_in_log(c.logged), 1);
    EXPECT_EQ(count_in_log("its commands connect one by one"), 1);
    EXPECT_TRUE(ssh_shares().holder_pids().empty());
    // A holder left running is ended, not forgotten.
    EXPECT_EQ(fake().ended_trees.empty(), !c.runs || c.start_fails);
  }
}

// plink listens as the upstream as soon as it runs: the holder is asked
// early and found soon after; one that never serves is asked a bounded
// number of times before its commands go unshared.
TEST_F(SshShareTest, TheUpstreamIsFoundSoonAndAskedForSparingly) {
  const long long appears_after_ms = 120;
  upstream_from_ms_ = fake().monotonic_ms() + appears_after_ms;
  const long long began = fake().monotonic_ms();
  start();
  EXPECT_EQ(count_in_log("c1: sharing one SSH connection"), 1);
  // The upstream appears at 120 ms, so a query must succeed by 220 ms on the fake clock: the wait
  // between early queries has to stay short.
  EXPECT_LE(fake().monotonic_ms() - began, appears_after_ms + 100);

  ssh_shares().reset();
  fake().started.clear();
  upstream_exists_ = false;
  const long long again = fake().monotonic_ms();
  start();
  EXPECT_EQ(count_in_log("no shared SSH connection exists"), 1);
  // The two bounds work together: at least 4000 ms of waiting with at most 20 queries, so a fixed
  // short interval such as 50 ms, which would make about 80, does not pass.
  EXPECT_GE(fake().monotonic_ms() - again, 4000);
  EXPECT_LE(count_started("-shareexists"), 20);
}

TEST_F(SshShareTest, ACommandCutOffWithItsConnectionRunsOnceMoreOnItsOwn) {
  for (bool outlives : {false, true}) {
    SCOPED_TRACE(outlives ? "holder seen a moment later" : "holder gone at once");
    ssh_shares().reset();
    fake().started.clear();
    test::write_file(process_state().error_log, "");
    // The drop in the previous round cleared these flags, and start() needs both to get a share
    // going.
    upstream_exists_ = holder_runs_ = true;
    holder_outlives_drop_ = outlives;
    start();
    drop_on_shared_ = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_controller_command(test::run_sink(), *record_, "sysstat -x 1"),
              RunOutcome::completed);
    // This second command must go straight to a plain connection: one shared start in total, then
    // sysstat and ifstat once each on their own.
    EXPECT_EQ(run_controller_command(test::run_sink(), *record_, "ifstat -a"),
              RunOutcome::completed);
    testing::internal::GetCapturedStdout();
    drop_on_shared_ = false;
    EXPECT_EQ(count_started(kShared), 1);
    EXPECT_EQ(count_started(kPlain + std::string(" sysstat -x 1")), 1);
    EXPECT_EQ(count_started(kPlain + std::string(" ifstat -a")), 1);
    EXPECT_EQ(count_in_log("the shared SSH connection went away"), 1);
    // Holds in both rounds: a holder whose process outlives its connection must not stay on the
    // list either.
    EXPECT_TRUE(ssh_shares().holder_pids().empty());
  }
}

// A controller's own failure over a standing connection is its answer.
TEST_F(SshShareTest, AFailedCommandOverAStandingConnectionRunsOnce) {
  start();
  // The status is 1, the same as for a dropped connection, but the upstream still exists. The
  // status alone must not cause a second run, which would carry out the command twice on the
  // controller.
  shared_fails_ = true;
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_controller_command(test::run_sink(), *record_, "sysstat -x 1"),
            RunOutcome::completed);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(count_started(kShared), 1);
  EXPECT_EQ(count_started(kPlain), 0);
  EXPECT_EQ(count_in_log("connect one by one"), 0);
}

TEST_F(SshShareTest, AHolderGoneBetweenCommandsLeavesTheNextOneUnshared) {
  start();
  // upstream_exists_ stays true here, so a query would still say yes; the end has to be noticed
  // from the holder's process.
  holder_runs_ = false;
  run_commands();
  EXPECT_EQ(count_started(kShared) + count_interpreted(kShared), 0);
  EXPECT_EQ(count_started(kPlain) + count_interpreted(kPlain), 2);
  EXPECT_EQ(count_in_log("the shared SSH connection has ended"), 1);
}

TEST_F(SshShareTest, NoHolderStartsOnceTheRunIsEnding) {
  end_all_sharing(test::run_sink());
  start();
  EXPECT_EQ(count_started(kHolder), 0);
  // Going unshared at this point is expected, so it must not be logged as a failure to share.
  EXPECT_EQ(count_in_log("connect one by one"), 0);
}

TEST_F(SshShareTest, NothingIsSharedWithoutTheWordOrWhenPretending) {
  for (int pretend : {0, 1}) {
    // The two rounds are sharing not asked for, and sharing asked for while pretending. The bare
    // "-share" below matches holder, query and command lines alike.
    settings_to_set().ssh_share = pretend;
    settings_to_set().pretend = pretend;
    start();
    EXPECT_EQ(count_started("-share"), 0);
  }
}

// Two controllers' holders through a whole poststats phase: a holder ends
// after its controller's last foreground command, before the next
// controller's commands begin, and an iteration that is not the last ends
// none.
class SshShareLifetimeTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    RunSettings& s = settings_to_set();
    s.ssh = true;
    s.ssh_share = true;
    s.filer_targets_given = 1;
    s.host_capture = 0;
    for (const char* name : {"c1", "c2"}) {
      ControllerRecord& record = add_controller(name);
      record.remote_prefix = build_remote_prefix(record, settings());
    }
    fake().child_script = [this](const std::string& line) {
      FakePlatform::ChildScript script;
      if (line.find("-share -N") != std::string::npos) {
        script.active = [this](unsigned long pid) { return !fake().tree_ended(pid); };
      }
      note(line);
      return script;
    };
    // Copied before the script is replaced, and captured by value: the wrapper outlives this
    // function and must call the earlier script, not itself.
    auto answer = fake().interpreter_script;
    fake().interpreter_script = [this, answer](const std::string& line) {
      note(line);
      return answer(line);
    };
    testing::internal::CaptureStderr();
    for (ControllerRecord& record : process_state().controllers.records) {
      start_sharing(test::run_sink(), record, settings());
    }
    testing::internal::GetCapturedStderr();
    // Taken after both starts, so note() records nothing about c2 during the set-up. The pids
    // follow the order of the records, c1 then c2.
    holders_ = ssh_shares().holder_pids();
  }

  // Counts c1's shared lines; at the first line for c2, once both holders
  // run: was c1's ended?
  void note(const std::string& line) {
    // Counted before the early return below, which would otherwise skip c1's lines.
    if (line.find("plink.exe -share -ssh -x -a -batch -l root c1 ") == 0) ++c1_shared_;
    // Once a value is stored, later c2 lines leave it alone, so it tells the state at c2's first
    // line and not at the end of the phase.
    if (holders_.size() != 2 || c1_gone_at_c2_ || line.find("root c2") == std::string::npos) return;
    c1_gone_at_c2_ = fake().tree_ended(holders_[0]);
  }

  test::ScriptedController controller_{fake()};
  std::vector<unsigned long> holders_;  // c1's, c2's
  // Empty means no line for c2 has been seen yet, which the test treats as a failure and not as
  // "still running".
  std::optional<bool> c1_gone_at_c2_;
  int c1_shared_ = 0;
};

TEST_F(SshShareLifetimeTest, AHolderEndsWithItsControllersLastPoststats) {
  ASSERT_EQ(holders_.size(), 2u);
  struct Case {
    int iteration;
    // The order matters, as both rounds use the holders from one set-up: iteration 1 of 2 must
    // leave them running for iteration 2, which ends them.
    bool last;
  } cases[] = {{1, false}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iteration);
    settings_to_set().iterations = 2;
    process_state().current_iteration = c.iteration;
    c1_gone_at_c2_.reset();
    c1_shared_ = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    MaybeEnd end = poststats_phase(test::run_sink());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(end.has_value());
    ASSERT_TRUE(c1_gone_at_c2_.has_value()) << "no command for c2";
    EXPECT_EQ(*c1_gone_at_c2_, c.last);
    // Without this the test could pass with c1 connecting command by command, its holder merely
    // standing by.
    EXPECT_GT(c1_shared_, 0) << "c1's poststats did not share";
    EXPECT_EQ(fake().tree_ended(holders_[1]), c.last);
    EXPECT_EQ(ssh_shares().holder_pids().empty(), c.last);
  }
}

// plink takes what follows the host as the remote command, so an option has to stand before it. A
// prefix for another program, here rsh.exe, comes back unchanged.
TEST(PlinkPrefix, WordsGoBeforeTheHost) {
  EXPECT_EQ(plink_prefix_with("plink.exe -ssh -l root c1 ", "-share"),
            "plink.exe -share -ssh -l root c1 ");
  EXPECT_EQ(plink_prefix_with("rsh.exe c1 -l root -n ", "-share"), "rsh.exe c1 -l root -n ");
}

}  // namespace
}  // namespace orvex
