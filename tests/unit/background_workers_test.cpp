// The worker framework on the fake platform: starting workers, their
// bodies' lines, and the wait with its limit, warnings and the ending of
// hung workers.
#include "background/background_workers.h"

#include <algorithm>

#include "background/stutter_statit.h"
#include "background/worker_table.h"
#include "core/lane_output.h"
#include "core/time_stamps.h"
#include "exec/command_lines.h"
#include "support/background_support.h"

namespace orvex {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// Compared with the whole of captured stderr, so a test that expects it also proves that the wait
// printed nothing else there.
const char* const kWarning =
    "WARNING: All background threads have not yet returned. Attempting to kill those still "
    "running...\n";

struct Waited {
  // Empty when the run may go on; otherwise it carries the exit status and whether the temp
  // directory is to be removed.
  MaybeEnd end;
  std::string out;
  std::string err;
};

class WorkerFrameworkTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    add_controller("c1");
    settings_to_set().time = 1;
  }

  // n controller command workers on c1, files w0.out, w1.out, ...
  void start_workers(int n) {
    for (int i = 0; i < n; ++i) {
      MaybeEnd end = start_background_worker(test::run_sink(), WorkerKind::controller_command,
                                             "sysstat", "w" + std::to_string(i) + ".out",
                                             &test::current_record(), settings());
      ASSERT_FALSE(end.has_value());
    }
  }

  Waited wait() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Waited w;
    w.end = wait_for_workers(test::run_sink(), settings());
    w.out = testing::internal::GetCapturedStdout();
    w.err = testing::internal::GetCapturedStderr();
    return w;
  }

  std::vector<std::string> events_starting(const std::string& word) {
    std::vector<std::string> out;
    for (const std::string& e : fake().thread_events) {
      // A match at position 0 only, so "wait" picks "wait 3 threads 90000 ms" but not an event
      // that merely contains the word. The order of events is kept.
      if (e.rfind(word, 0) == 0) out.push_back(e);
    }
    return out;
  }

  // The starts hang whose numbers are listed; the others run.
  void hang(std::vector<std::size_t> starts, ThreadScript script = {}) {
    // Captured by value because the fake calls the script at later thread starts, when hang() has
    // returned. The start number counts from 0 over the whole test; clearing thread_events does
    // not reset it.
    fake().thread_script = [starts, script](std::size_t start) {
      ThreadScript s = script;
      if (std::find(starts.begin(), starts.end(), start) != starts.end()) {
        s.start = ThreadScript::Start::hang;
      }
      return s;
    };
  }

  // Fake time in milliseconds: whole seconds times 1000 plus the part below a second. A 90-second
  // limit thus costs the test no real waiting.
  long long now_ms() { return fake().clock * 1000 + fake().clock_ms_part; }
};

TEST_F(WorkerFrameworkTest, AllEndInTime) {
  for (int minutes : {1, 2}) {
    settings_to_set().time = minutes;
    fake().thread_events.clear();
    fake().sleeps.clear();
    start_workers(3);
    EXPECT_EQ(process_state().workers.size(), 3u);
    Waited w = wait();
    EXPECT_FALSE(w.end.has_value());
    EXPECT_EQ(w.err, "");
    // One and a half periods; then every handle closed and a half-second pause.
    EXPECT_THAT(events_starting("wait"),
                ElementsAre("wait 3 threads " + std::to_string(minutes * 90000) + " ms"));
    EXPECT_TRUE(events_starting("terminate").empty());
    EXPECT_EQ(events_starting("close").size(), 3u);
    EXPECT_EQ(process_state().workers.size(), 0u);
    EXPECT_TRUE(process_state().workers.empty());
    EXPECT_THAT(fake().sleeps, ElementsAre(500ul));
  }
}

TEST_F(WorkerFrameworkTest, TheHungOneAloneIsEndedAfterTheLimit) {
  hang({1});
  start_workers(3);
  const long long before = now_ms();
  Waited w = wait();
  EXPECT_FALSE(w.end.has_value());
  EXPECT_EQ(w.err, kWarning);
  EXPECT_THAT(events_starting("terminate"), ElementsAre("terminate 1"));
  EXPECT_EQ(process_state().workers.size(), 0u);
  // The limit, a few seconds for the worker to return by itself, the pause.
  EXPECT_GE(now_ms() - before, 90000);
  EXPECT_LE(now_ms() - before, 90000 + 5000 + 500);
}

TEST_F(WorkerFrameworkTest, AHungWorkersChildTreeIsEndedBeforeItsThread) {
  hang({0});
  auto worker = test::worker_for(&test::current_record(), "x.out", "sysstat -M");
  std::vector<unsigned long> waits;
  FakeChild child(&waits, 4321, ChildProcess::Wait::timed_out, true);
  worker->control.child = &child;  // as a worker waiting on its remote command
  ASSERT_NE(start_worker_thread(test::run_sink(), run_controller_command_worker, worker), nullptr);
  Waited w = wait();
  EXPECT_FALSE(w.end.has_value());
  EXPECT_TRUE(worker->control.stop.load());
  ASSERT_FALSE(fake().ended_trees.empty());
  EXPECT_EQ(fake().ended_trees[0], 4321ul);
  // The line names the worker, as its start did.
  EXPECT_THAT(error_log(), HasSubstr(" : Background worker started: 'sysstat -M' on c1 writing x.out"));
  EXPECT_THAT(error_log(), HasSubstr(" : Ended the process tree of a hung background command at PID "
                                     "4321 ('sysstat -M' on c1)"));
  // Ended again each round while it lingers, but logged once.
  EXPECT_GT(std::count(fake().ended_trees.begin(), fake().ended_trees.end(), 4321ul), 1);
  const std::string log = error_log();
  std::size_t lines = 0;
  for (std::size_t at = log.find("hung background command"); at != std::string::npos;
       at = log.find("hung background command", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u);
  // Given a moment to return before its thread is ended.
  const std::vector<std::string>& events = fake().thread_events;
  auto terminate = std::find(events.begin(), events.end(), "terminate 0");
  ASSERT_NE(terminate, events.end());
  EXPECT_GT(std::count_if(events.begin(), terminate,
                          [](const std::string& e) { return e.rfind("wait 1 threads", 0) == 0; }),
            1);
  EXPECT_EQ(worker->control.phase.load(), static_cast<int>(WorkerPhase::abandoned));
}

// An open-ended sampler (no count of its own) is ended as planned once the
// counted workers are done: no warning for it, one line naming it. A counted
// worker that hangs is still warned about and ended at the limit.
class OpenEndedSamplerTest : public WorkerFrameworkTest, public testing::WithParamInterface<bool> {};

TEST_P(OpenEndedSamplerTest, IsEndedAsPlannedWhenTheCountedOnesAreDone) {
  const bool counted_hangs = GetParam();
  fake().thread_script = [counted_hangs](std::size_t start) {
    ThreadScript s;
    if (start == 0 && counted_hangs) s.start = ThreadScript::Start::hang;
    if (start == 2) s.start = ThreadScript::Start::held;
    return s;
  };
  start_workers(2);
  auto open = test::worker_for(&test::current_record(), "vifstat_vif0.out", "vif stat vif0");
  open->open_ended = true;
  std::vector<unsigned long> waits;
  FakeChild child(&waits, 4321, ChildProcess::Wait::timed_out, true);
  open->control.child = &child;  // as a worker sampling with its remote command
  open->control.sampling = static_cast<int>(SamplingStage::in_command);
  ASSERT_NE(start_worker_thread(test::run_sink(), run_controller_command_worker, open), nullptr);
  // Ending its command's tree lets the worker return.
  FakePlatform& platform = fake();
  fake().end_tree_effect = [&platform](unsigned long pid) {
    if (pid == 4321) platform.end_thread(2, 0);
  };
  const long long before = now_ms();
  Waited w = wait();
  EXPECT_FALSE(w.end.has_value());
  // Only the counted ones are waited for under the limit.
  ASSERT_FALSE(events_starting("wait").empty());
  EXPECT_EQ(events_starting("wait")[0], "wait 2 threads 90000 ms");
  EXPECT_THAT(fake().ended_trees, testing::Contains(4321ul));
  EXPECT_THAT(error_log(), HasSubstr(" : Ended the sampler 'vif stat vif0' on c1 at the end of the "
                                     "sampling period (PID 4321)"));
  if (counted_hangs) {
    EXPECT_EQ(w.err, kWarning);
    EXPECT_THAT(events_starting("terminate"), ElementsAre("terminate 0"));
    EXPECT_GE(now_ms() - before, 90000);
  } else {
    EXPECT_EQ(w.err, "");
    EXPECT_TRUE(events_starting("terminate").empty());
    EXPECT_LT(now_ms() - before, 90000);
    EXPECT_THAT(error_log(), Not(HasSubstr("hung background command")));
  }
  EXPECT_EQ(process_state().workers.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(CountedWorkers, OpenEndedSamplerTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("OneHangs") : std::string("AllEnd");
                         });

// At the period's end an open-ended sampler may still be writing its
// opening stamp: that line's child is left alone, and its sampling command,
// once started, is what is ended.
TEST_F(WorkerFrameworkTest, AnOpenEndedSamplerStillStampingIsEndedInItsSamplingCommand) {
  fake().thread_script = [](std::size_t start) {
    ThreadScript s;
    if (start == 0) s.start = ThreadScript::Start::held;
    return s;
  };
  auto open = test::worker_for(&test::current_record(), "vifstat_vif0.out", "vif stat vif0");
  open->open_ended = true;
  std::vector<unsigned long> waits;
  FakeChild stamp(&waits, 1111, ChildProcess::Wait::timed_out, true);
  FakeChild sampler(&waits, 2222, ChildProcess::Wait::timed_out, true);
  open->control.child = &stamp;  // as a worker writing "Begin:"
  ASSERT_NE(start_worker_thread(test::run_sink(), run_controller_command_worker, open), nullptr);
  // A few looks later the stamp is written and the sampling command runs.
  int looks = 0;
  fake().sleep_effect = [&](unsigned long) {
    if (++looks == 3) {
      open->control.child = &sampler;
      open->control.sampling = static_cast<int>(SamplingStage::in_command);
    }
  };
  FakePlatform& platform = fake();
  fake().end_tree_effect = [&platform](unsigned long pid) {
    if (pid == 2222) platform.end_thread(0, 0);
  };
  Waited w = wait();
  EXPECT_FALSE(w.end.has_value());
  EXPECT_EQ(w.err, "");
  EXPECT_THAT(fake().ended_trees, ElementsAre(2222ul));
  EXPECT_THAT(error_log(), HasSubstr("Ended the sampler 'vif stat vif0' on c1 at the end of the "
                                     "sampling period (PID 2222)"));
  EXPECT_TRUE(events_starting("terminate").empty());
}

TEST_F(WorkerFrameworkTest, MoreThanSixtyFourAreWaitedForInSetsUnderOneDeadline) {
  start_workers(150);
  EXPECT_EQ(process_state().workers.size(), 150u);
  EXPECT_EQ(process_state().temp_files.all().size(), 150u);
  Waited w = wait();
  EXPECT_EQ(w.err, "");
  std::vector<std::string> waits = events_starting("wait");
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_THAT(waits[0], HasSubstr("wait 64 threads"));
  EXPECT_THAT(waits[2], HasSubstr("wait 22 threads"));

  // A hung thread in the first set uses up the whole limit: the second set
  // gets none of it, and only the hung one is ended.
  fake().thread_events.clear();
  hang({150 + 3});
  start_workers(100);
  const long long before = now_ms();
  w = wait();
  EXPECT_EQ(w.err, kWarning);
  EXPECT_THAT(events_starting("terminate"), ElementsAre("terminate 153"));
  waits = events_starting("wait");
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits[0], "wait 64 threads 90000 ms");
  EXPECT_EQ(std::count(waits.begin(), waits.end(), "wait 36 threads 0 ms"), 0);
  EXPECT_LE(now_ms() - before, 90000 + 5000 + 500);
}

// The Ctrl-C handler collects the workers' files and removes the temp
// directory; a worker line after that would write into a folder that is gone.
TEST_F(WorkerFrameworkTest, NoWorkerLineRunsOnceTheCtrlCHandlerOwnsTheRun) {
  BackgroundWorker worker;
  // The worker has to be entered before its lines run; the line before the flag is set shows that
  // it is able to run them.
  ASSERT_TRUE(enter_worker(worker));
  EXPECT_TRUE(worker_command(worker, "echo before >> w.out"));
  ASSERT_EQ(fake().interpreted.size(), 1u);
  // From here both the command and the sleep return false, which is how a worker body learns to
  // stop. The count staying at 1 shows the refused line never reached the interpreter.
  process_state().handler_running = true;
  EXPECT_FALSE(worker_command(worker, "echo after >> w.out"));
  EXPECT_FALSE(worker_sleep(worker, 1000));
  EXPECT_EQ(fake().interpreted.size(), 1u);
}

TEST_F(WorkerFrameworkTest, ARefusedThreadEndsTheRun) {
  test::refuse_threads(fake());
  testing::internal::CaptureStderr();
  MaybeEnd end = start_background_worker(test::run_sink(), WorkerKind::controller_command,
                                         "sysstat -s -c 58 -x 1", "sysstat.out",
                                         &test::current_record(), settings());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "FATAL: Failed to create background worker thread: sysstat -s -c 58 -x 1");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 1);
  EXPECT_TRUE(end->remove_temp);
  EXPECT_EQ(process_state().workers.size(), 0u);
}

TEST_F(WorkerFrameworkTest, AnUnknownKindEndsTheRun) {
  testing::internal::CaptureStdout();
  MaybeEnd end = start_background_worker(test::run_sink(), static_cast<WorkerKind>(40), "x",
                                         "x.out", &test::current_record(), settings());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "FATAL: Unrecognized background type???\n");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 1);
  EXPECT_TRUE(end->remove_temp);
  EXPECT_TRUE(fake().thread_events.empty());
}

TEST_F(WorkerFrameworkTest, NoWorkerWithoutBackgroundSampling) {
  settings_to_set().background_enabled = 0;
  start_workers(2);
  EXPECT_TRUE(fake().thread_events.empty());
  EXPECT_TRUE(process_state().temp_files.all().empty());
  EXPECT_EQ(process_state().workers.size(), 0u);
}

TEST_F(WorkerFrameworkTest, AnUnreadableExitCodeIsLoggedAndTheThreadLeftAlone) {
  // Worker 0 is held until the test ends it and its exit code cannot be read; worker 1 hangs, so
  // the wait has to reach its limit and look at both.
  fake().thread_script = [](std::size_t start) {
    ThreadScript s;
    s.start = start == 0 ? ThreadScript::Start::held : ThreadScript::Start::hang;
    s.exit_code_unreadable = start == 0;
    return s;
  };
  start_workers(2);
  ASSERT_TRUE(fake().end_thread(0, 0));
  Waited w = wait();
  EXPECT_EQ(w.err, kWarning);
  EXPECT_THAT(error_log(), HasSubstr("WARNING: Unable to obtain thread status for thread handle 256l"));
  // A thread whose status is unknown is logged and not terminated; only worker 1, known to be
  // running still, is ended.
  EXPECT_THAT(events_starting("terminate"), ElementsAre("terminate 1"));
}

TEST_F(WorkerFrameworkTest, ARefusedTerminationEndsTheRun) {
  ThreadScript refusing;
  refusing.terminate_fails = true;
  hang({0}, refusing);
  start_workers(1);
  Waited w = wait();
  EXPECT_EQ(w.err, std::string(kWarning) + "FATAL: Unable to kill hung background thread!\n");
  ASSERT_TRUE(w.end.has_value());
  EXPECT_EQ(w.end->status, 1);
  EXPECT_TRUE(w.end->remove_temp);
  EXPECT_EQ(process_state().workers.size(), 0u);
}

TEST_F(WorkerFrameworkTest, AFailedWaitIsNeverReadAsAllEnded) {
  // The combined wait reports failure although worker 0 has ended and worker 1 has not. Taking
  // that for success would leave worker 1 running, so the threads are watched one way or another
  // up to the limit.
  fake().wait_all_fails = true;
  fake().thread_script = [](std::size_t start) {
    ThreadScript s;
    s.start = start == 0 ? ThreadScript::Start::held : ThreadScript::Start::hang;
    return s;
  };
  start_workers(2);
  ASSERT_TRUE(fake().end_thread(0, 0));
  const long long before = now_ms();
  Waited w = wait();
  EXPECT_EQ(w.err, kWarning);
  EXPECT_THAT(events_starting("terminate"), ElementsAre("terminate 1"));
  // The threads were watched until the limit.
  EXPECT_GE(now_ms() - before, 90000);
  EXPECT_THAT(error_log(), HasSubstr("WARNING: Waiting for the background threads failed"));
}

// A worker started for a lane says its start in the lane's log, but its
// thread writes into the run's own streams and log: the lane's files are
// copied and done with while the worker may still be writing.
TEST_F(WorkerFrameworkTest, AWorkerStartedForALaneWritesIntoTheRunsOwnOutput) {
  settings_to_set().debug = 1;
  LaneOutput lane(process_state().temp_dir + "lane1.", false);
  ASSERT_TRUE(lane.open());
  ServiceFlags flags;
  CommandSink lane_sink(&lane, lane.error_log_path(), lane.prefix(), flags);
  // Captured from before the start: the worker writes at once.
  testing::internal::CaptureStderr();
  MaybeEnd started = start_background_worker(lane_sink, WorkerKind::controller_command, "sysstat",
                                             "w.out", &test::current_record(), settings());
  MaybeEnd waited = wait_for_workers(test::run_sink(), settings());
  const std::string err = testing::internal::GetCapturedStderr();
  lane.close();
  ASSERT_FALSE(started || waited);
  EXPECT_THAT(test::read_file(lane.error_log_path()),
              HasSubstr("Background worker started: 'sysstat' on c1"));
  EXPECT_EQ(err, "DEBUG: Start fbackground_thread: sysstat\n"
                 "DEBUG: End fbackground thread: sysstat\n");
  EXPECT_EQ(test::read_file(lane.errors_path()), "");
  EXPECT_EQ(test::read_file(lane.report_path()), "");
  for (const ChildStreams& streams : fake().started_streams) EXPECT_TRUE(streams.inherited());
}

TEST_F(WorkerFrameworkTest, ControllerCommandWorkerLines) {
  ControllerRecord& c = test::current_record();
  c.priv_prefix = "priv set -q diag ;";
  settings_to_set().debug = 1;
  const std::string path = "C:\\T\\orvex\\1\\c1\\sysstat.out";
  auto worker = test::worker_for(&c, path, "sysstat -s -c 58 -x 1");
  const std::string stamp = "echo Begin: " + format_gmt_stamp(fake().clock) + " >> " + path;
  testing::internal::CaptureStderr();
  run_controller_command_worker(*worker);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "DEBUG: Start fbackground_thread: sysstat -s -c 58 -x 1\n"
            "DEBUG: End fbackground thread: sysstat -s -c 58 -x 1\n");
  EXPECT_THAT(fake().interpreted,
              ElementsAre(stamp,
                          "rsh.exe c1 -l root -n \"priv set -q diag ; sysstat -s -c 58 -x 1 \">> " +
                              path + " 2> NUL",
                          stamp));

  // Told to stop while the command runs: no closing stamp.
  fake().interpreted.clear();
  fake().interpreter_script = [&](const std::string& line) {
    if (line.find("sysstat -s") != std::string::npos) worker->control.stop = true;
    return 0;
  };
  testing::internal::CaptureStderr();
  run_controller_command_worker(*worker);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(fake().interpreted.size(), 2u);
}

// A sampler whose client something else ended (status 1) ended before its
// period: named once in the error log and for the summary, and the body
// still closes its file. A command that finished, one the run told to stop
// and one the Ctrl-C handler ended are no such loss.
TEST_F(WorkerFrameworkTest, ASamplerWhoseClientWasEndedFromOutsideIsNamedAsDataLost) {
  const std::string path = "C:\\T\\orvex\\1\\c1\\vifstat_e0.out";
  const std::string sampler = "rsh.exe c1 -l root -n \" vif stat e0 \">> " + path + " 2> NUL";
  enum class During { nothing, stop, handler };
  struct Case {
    const char* name;
    int status;
    During during;
    bool lost;
  } cases[] = {
      {"ended from outside", 1, During::nothing, true},
      {"finished", 0, During::nothing, false},
      {"the remote's own status", 2, During::nothing, false},
      {"told to stop", 1, During::stop, false},
      {"ended by the Ctrl-C handler", 1, During::handler, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_process_state();
    CoreTest::SetUp();
    test::write_file(process_state().error_log, "");
    add_controller("c1");
    fake().interpreted.clear();
    auto worker = test::worker_for(&test::current_record(), path, "vif stat e0");
    fake().interpreter_script = [&](const std::string& line) {
      if (line != sampler) return 0;
      if (c.during == During::stop) worker->control.stop = true;
      if (c.during == During::handler) process_state().handler_running = true;
      return c.status;
    };
    run_controller_command_worker(*worker);

    const std::vector<std::string> losses = process_state().tally.losses.items();
    if (c.lost) {
      EXPECT_THAT(losses, ElementsAre("sampler 'vif stat e0' on c1 ended before its period"));
      EXPECT_THAT(error_log(), HasSubstr(" : ERROR: Data lost: sampler 'vif stat e0' on c1 ended "
                                         "before its period: its client was ended (" +
                                         sampler + ") \r\n"));
      EXPECT_EQ(fake().interpreted.size(), 3u) << "the closing stamp follows";
    } else {
      EXPECT_TRUE(losses.empty());
      EXPECT_THAT(error_log(), Not(HasSubstr("Data lost")));
    }
  }
}

// A worker whose clients are ended again and again (statit's begins and
// ends) is one loss, named by the first command it lost.
TEST_F(WorkerFrameworkTest, AWorkerLosesOnceHoweverManyOfItsClientsAreEnded) {
  RunSettings& run = settings_to_set();
  run.sample_interval = 2;
  run.samples = 8;  // a long report and two slices: six statit clients
  run.sampling_seconds = 100;
  ControllerRecord& c = test::current_record();
  const std::string path = "C:\\T\\orvex\\1\\c1\\statit.out";
  auto worker = test::worker_for(&c, path);
  int clients = 0;
  fake().interpreter_script = [&](const std::string& line) {
    if (line.find(" statit -b ") == std::string::npos &&
        line.find(" statit -e ") == std::string::npos) {
      return 0;
    }
    ++clients;
    return 1;
  };
  run_stutter_statit(*worker);
  EXPECT_EQ(clients, 6);
  EXPECT_THAT(process_state().tally.losses.items(),
              ElementsAre("sampler 'statit -b' on c1 ended before its period"));
  const std::string log = error_log();
  EXPECT_EQ(log.find("ERROR: Data lost: "), log.rfind("ERROR: Data lost: "));
}

// Under load the system refuses a start now and then, and Wine's cmd now and
// then cannot start the client: neither may cost a stamp or a sampler's rows.
TEST_F(WorkerFrameworkTest, RefusedStartsAndUnstartedClientsAreTriedAgainAndLogged) {
  ControllerRecord& c = test::current_record();
  const std::string path = "C:\\T\\orvex\\1\\c1\\sysstat.out";
  auto worker = test::worker_for(&c, path, "sysstat -s -c 58 -x 1");
  const std::string stamp = "echo Begin: " + format_gmt_stamp(fake().clock) + " >> " + path;
  const std::string sampler = "rsh.exe c1 -l root -n \" sysstat -s -c 58 -x 1 \">> " + path + " 2> NUL";
  fake().interpreter_start_failures = 2;  // the opening stamp, twice
  int unstarted = 1;                      // the sampler's client, once
  fake().interpreter_script = [&](const std::string& line) {
    // The counter drops only on the sampler's line, since && skips it for the stamps. The first
    // sampler call sees 1 > 0 and yields 9009, the second sees 0 and succeeds.
    return line == sampler && unstarted-- > 0 ? 9009 : 0;
  };
  run_controller_command_worker(*worker);
  // The stamp was tried three times but is listed once, as a refused start never reaches the
  // interpreter. The sampler is listed twice because its line did run and only the client failed.
  EXPECT_THAT(fake().interpreted, ElementsAre(stamp, sampler, sampler, stamp));
  // The pauses grow within one command and begin again for the next: 100 and 300 for the stamp,
  // then 100 for the sampler.
  EXPECT_THAT(fake().sleeps, ElementsAre(100, 300, 100));
  const std::string log = error_log();
  EXPECT_THAT(log, HasSubstr("ERROR (8): Failed to create process to execute command " + stamp + " \r\n"));
  EXPECT_THAT(log, HasSubstr("ERROR (9009): Failed to create process to execute command " + sampler + " \r\n"));

  // A start that never works gives up after the last pause and goes on.
  fake().interpreted.clear();
  fake().interpreter_start_fails = true;
  run_controller_command_worker(*worker);
  EXPECT_TRUE(fake().interpreted.empty());
}

// What a host monitor's body saw of its worker and of the run's files.
struct MonitorRan {
  const BackgroundWorker* worker = nullptr;
  const Platform* system = nullptr;
  std::size_t stamps_before = 0;
};
MonitorRan g_ran[2];
FakePlatform* g_fake = nullptr;

template <int k>
void note_monitor(BackgroundWorker& worker, Platform& system) {
  g_ran[k] = {&worker, &system, g_fake->interpreted.size()};
}
const HostMonitor kTestMonitors[] = {
    {"alpha", "alpha.out", note_monitor<0>},
    {"beta", "beta.out", note_monitor<1>},
};

TEST_F(WorkerFrameworkTest, HostMonitorWorkerRunsItsOwnRowsBodyBetweenItsStamps) {
  g_fake = &fake();
  g_ran[0] = g_ran[1] = MonitorRan{};
  auto plain = test::worker_for(nullptr, "C:\\T\\orvex\\1\\HOST1\\perf.out", "system");
  run_host_monitor_worker(*plain);  // a word alone runs nothing: stamps only
  EXPECT_EQ(fake().interpreted.size(), 2u);
  EXPECT_EQ(g_ran[0].worker, nullptr);
  EXPECT_EQ(g_ran[1].worker, nullptr);

  for (int k : {1, 0}) {
    SCOPED_TRACE(kTestMonitors[k].word);
    fake().interpreted.clear();
    auto worker = test::worker_for(nullptr, "C:\\T\\orvex\\1\\HOST1\\perf.out",
                                   kTestMonitors[k].word);
    worker->monitor = &kTestMonitors[k];
    run_host_monitor_worker(*worker);
    EXPECT_EQ(g_ran[k].worker, worker.get());
    EXPECT_EQ(g_ran[k].system, &platform());
    EXPECT_EQ(g_ran[k].stamps_before, 1u);
    EXPECT_EQ(fake().interpreted.size(), 2u);
  }
}

TEST_F(WorkerFrameworkTest, AHostMonitorStartsOnItsFileInTheHostsFolder) {
  fake().thread_script = [](std::size_t) {
    ThreadScript s;
    s.start = ThreadScript::Start::hang;
    return s;
  };
  ASSERT_FALSE(start_host_monitor(test::run_sink(), kTestMonitors[1], settings()).has_value());
  const std::vector<std::string> files = process_state().temp_files.all();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_THAT(files[0], testing::EndsWith("HOST1\\beta.out"));
}

}  // namespace
}  // namespace orvex
