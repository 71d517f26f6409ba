// The controller samplers: which start, in which order, with which command
// and file, for the sampling settings a command line leaves.
#include "background/sampler_table.h"

#include "background/worker_table.h"
#include "support/background_support.h"

namespace orvex {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks the sampler plan as data first and then as started workers. A controller record, the
// service flags and the run settings go into plan_controller_samplers, and the helpers here
// flatten the plan into lists in start order, so a missing, extra or misplaced sampler fails the
// comparison. The later tests pass the same inputs to start_controller_samplers and read the
// outcome from the shared process_state().
std::vector<std::string> commands_of(const std::vector<PlannedSampler>& plan) {
  std::vector<std::string> out;
  for (const PlannedSampler& p : plan) out.push_back(p.command);
  return out;
}

std::vector<std::string> files_of(const std::vector<PlannedSampler>& plan) {
  std::vector<std::string> out;
  for (const PlannedSampler& p : plan) out.push_back(p.file);
  return out;
}

// The tests share rich() as their starting point: it fills the record it returns and also sets
// flags.fcp, so flags is complete only after rich() has run.
class SamplerTableTest : public test::CoreTest {
 protected:
  // Every sampler applies: stats, an fcp licence, one interface, stutter statit.
  ControllerRecord& rich() {
    ControllerRecord& c = add_controller("c1");
    c.stats_enabled = 1;
    c.vif_names = {"vif0"};
    c.statit_mode = StatitMode::stutter;
    flags.fcp = 1;
    return c;
  }
  ServiceFlags flags;
};

// Expected commands for one command line. Only the rows that vary with the arguments are here; the
// interface and statit rows are the same in each case and are added in the test.
struct WorkedCase {
  std::vector<std::string> args;
  std::string sysstat;      // row 1
  std::string one_second;   // row 2, empty when it does not start
  std::string sysstat_m;    // row 3
  std::string protocol;     // row 4, after "priv set admin; stats show -r "
  std::string lun;          // row 5
};

TEST_F(SamplerTableTest, WorkedValuesInStartOrder) {
  // For -t 2 and up without -H, the one-second count is 60 times -t less 10, and the slower count
  // is that divided by the interval, rounded down: -t 10 gives 600 - 10 = 590, then 590 / 30 = 19.
  // With -t 1 the main sysstat already runs at an interval of 1, so the one-second row is left
  // empty. The -f counts are a case of their own: 12 samples 10 apart, beside 118 one apart.
  const WorkedCase cases[] = {
      {{"-f", "c1"}, "sysstat -s -c 12 -x 10", "sysstat -s -c 118 -x 1", "sysstat -M -s -c 12 10",
       "-i 10 -n 12", "lun stats -c 12 -i 10 -o"},
      {{"-t", "1"}, "sysstat -s -c 58 -x 1", "", "sysstat -M -s -c 58 1", "-i 1 -n 58",
       "lun stats -c 58 -i 1 -o"},
      {{"-t", "2"}, "sysstat -s -c 11 -x 10", "sysstat -s -c 110 -x 1", "sysstat -M -s -c 11 10",
       "-i 10 -n 11", "lun stats -c 11 -i 10 -o"},
      {{"-t", "5"}, "sysstat -s -c 29 -x 10", "sysstat -s -c 290 -x 1", "sysstat -M -s -c 29 10",
       "-i 10 -n 29", "lun stats -c 29 -i 10 -o"},
      {{"-t", "10"}, "sysstat -s -c 19 -x 30", "sysstat -s -c 590 -x 1", "sysstat -M -s -c 19 30",
       "-i 30 -n 19", "lun stats -c 19 -i 30 -o"},
      {{"-t", "30"}, "sysstat -s -c 29 -x 60", "sysstat -s -c 1790 -x 1", "sysstat -M -s -c 29 60",
       "-i 60 -n 29", "lun stats -c 29 -i 60 -o"},
      // -H 5 with -t 3: S = (170 - 10) / 5.
      {{"-H", "5", "-t", "3"}, "sysstat -s -c 32 -x 5", "sysstat -s -c 170 -x 1",
       "sysstat -M -s -c 32 5", "-i 5 -n 32", "lun stats -c 32 -i 5 -o"},
      // -H 1: F is 1 whatever -t says, so no second sysstat.
      {{"-t", "2", "-H", "1"}, "sysstat -s -c 100 -x 1", "", "sysstat -M -s -c 100 1",
       "-i 1 -n 100", "lun stats -c 100 -i 1 -o"},
  };
  // A copy, because the loop empties the shared controller records before each plan is made.
  const ControllerRecord c = rich();
  for (const WorkedCase& w : cases) {
    // Each command line starts from default settings and no controllers, so that an option such as
    // -H 5 cannot carry over into the next case.
    process_state().settings = RunSettings{};
    process_state().controllers.records.clear();
    const RunSettings& run = test::settings_after(w.args);
    std::vector<std::string> expected{w.sysstat};
    std::vector<std::string> files{"sysstat.out"};
    // Both lists grow together: a row that does not start must be absent from the commands and
    // from the files alike, or the later entries would no longer line up.
    if (!w.one_second.empty()) {
      expected.push_back(w.one_second);
      files.push_back("sysstat_1sec.out");
    }
    // The closing empty string is the stutter statit's command: that row is planned without one
    // and is told apart by its kind, checked below.
    expected.insert(expected.end(),
                    {w.sysstat_m,
                     "priv set admin; stats show -r " + w.protocol + " system nfsv3 cifs fcp iscsi",
                     w.lun, "vif stat vif0", ""});
    files.insert(files.end(), {"sysstatM.out", "protocol_stats.out", "lun_stats.out",
                               "vifstat_vif0.out", "statit.out"});
    std::vector<PlannedSampler> plan = plan_controller_samplers(c, run, flags);
    EXPECT_THAT(commands_of(plan), ElementsAreArray(expected)) << w.args.back();
    EXPECT_THAT(files_of(plan), ElementsAreArray(files)) << w.args.back();
    // The expectations above let the test go on after a failure, so this stops it before back() is
    // called on an empty plan, which would be undefined.
    ASSERT_FALSE(plan.empty());
    // Stops one short of the end, since the last row has a different kind.
    for (std::size_t i = 0; i + 1 < plan.size(); ++i) {
      EXPECT_EQ(plan[i].kind, WorkerKind::controller_command);
    }
    EXPECT_EQ(plan.back().kind, WorkerKind::stutter_statit);
  }
}

// Each case begins with the inputs that yield all seven files and changes only what its name says,
// so the difference in the list shows that row's condition. Commands are not compared here.
TEST_F(SamplerTableTest, EachRowsCondition) {
  struct Case {
    const char* name;
    // The lambdas capture nothing and so convert to this plain function pointer; they work on the
    // references they are given.
    void (*change)(ControllerRecord& c, ServiceFlags& f, RunSettings& run);
    std::vector<std::string> files;
  };
  // The lun row needs either licence, fcp or iscsi, while the protocol row depends on the stats
  // command alone. Interfaces give one file each in the record's order, not sorted: e0b comes
  // before a1. Pretend and configuration-only runs plan nothing at all, not even the first
  // sysstat.
  const Case cases[] = {
      {"every row", [](ControllerRecord&, ServiceFlags&, RunSettings&) {},
       {"sysstat.out", "sysstat_1sec.out", "sysstatM.out", "protocol_stats.out", "lun_stats.out",
        "vifstat_vif0.out", "statit.out"}},
      {"no stats command", [](ControllerRecord& c, ServiceFlags&, RunSettings&) { c.stats_enabled = 0; },
       {"sysstat.out", "sysstat_1sec.out", "sysstatM.out", "lun_stats.out", "vifstat_vif0.out",
        "statit.out"}},
      {"neither fcp nor iscsi", [](ControllerRecord&, ServiceFlags& f, RunSettings&) { f.fcp = 0; },
       {"sysstat.out", "sysstat_1sec.out", "sysstatM.out", "protocol_stats.out", "vifstat_vif0.out",
        "statit.out"}},
      // A licence named on more than one line still counts as licensed.
      {"iscsi twice", [](ControllerRecord&, ServiceFlags& f, RunSettings&) { f.fcp = 0; f.iscsi = 2; },
       {"sysstat.out", "sysstat_1sec.out", "sysstatM.out", "protocol_stats.out", "lun_stats.out",
        "vifstat_vif0.out", "statit.out"}},
      {"three interfaces in their order",
       [](ControllerRecord& c, ServiceFlags&, RunSettings&) { c.vif_names = {"e0b", "a1", "vif9"}; },
       {"sysstat.out", "sysstat_1sec.out", "sysstatM.out", "protocol_stats.out", "lun_stats.out",
        "vifstat_e0b.out", "vifstat_a1.out", "vifstat_vif9.out", "statit.out"}},
      {"no interfaces", [](ControllerRecord& c, ServiceFlags&, RunSettings&) { c.vif_names.clear(); },
       {"sysstat.out", "sysstat_1sec.out", "sysstatM.out", "protocol_stats.out", "lun_stats.out",
        "statit.out"}},
      {"statit mode 1", [](ControllerRecord& c, ServiceFlags&, RunSettings&) { c.statit_mode = StatitMode::one_report; },
       {"sysstat.out", "sysstat_1sec.out", "sysstatM.out", "protocol_stats.out", "lun_stats.out",
        "vifstat_vif0.out", "statit.out"}},
      {"statit mode 2", [](ControllerRecord& c, ServiceFlags&, RunSettings&) { c.statit_mode = StatitMode::none; },
       {"sysstat.out", "sysstat_1sec.out", "sysstatM.out", "protocol_stats.out", "lun_stats.out",
        "vifstat_vif0.out"}},
      {"pretend", [](ControllerRecord&, ServiceFlags&, RunSettings& run) { run.pretend = 1; }, {}},
      {"configuration only", [](ControllerRecord&, ServiceFlags&, RunSettings& run) { run.config_only = 1; },
       {}},
  };
  for (const Case& k : cases) {
    // rich() has to come before the copy of flags, because it sets fcp there; in the other order
    // the first case would lack lun_stats.out. The change then touches only this round's copies.
    ControllerRecord c = rich();
    ServiceFlags f = flags;
    RunSettings run;
    k.change(c, f, run);
    EXPECT_THAT(files_of(plan_controller_samplers(c, run, f)), ElementsAreArray(k.files)) << k.name;
  }
}

TEST_F(SamplerTableTest, StartsThePlanInOrderAndListsEveryFile) {
  ControllerRecord& c = rich();
  RunSettings& run = settings_to_set();
  // Set directly, not through a command line: -t 1 as an argument leaves no one-second sysstat,
  // but here that row is still among the seven.
  run.time = 1;
  // Keeps what the start and the wait print out of the test's output. The checks in between are
  // EXPECTs, so a failed one still reaches the call that ends the capture; the text itself is
  // dropped.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(start_controller_samplers(test::run_sink(), c, run, flags).has_value());
  // One worker for each planned file. This must be counted before wait_for_workers, which leaves
  // the list empty.
  EXPECT_EQ(process_state().workers.size(), 7u);
  EXPECT_FALSE(wait_for_workers(test::run_sink(), run).has_value());
  testing::internal::GetCapturedStderr();
  const std::string folder = process_state().temp_dir + "c1\\";
  // The file list outlasts the workers: after the wait it still names every output in start order,
  // under the controller's own folder.
  EXPECT_THAT(process_state().temp_files.all(),
              ElementsAre(folder + "sysstat.out", folder + "sysstat_1sec.out", folder + "sysstatM.out",
                          folder + "protocol_stats.out", folder + "lun_stats.out",
                          folder + "vifstat_vif0.out", folder + "statit.out"));
  EXPECT_EQ(process_state().workers.size(), 0u);
}

TEST_F(SamplerTableTest, NothingStartsWithoutBackgroundSamplingOrInPretendMode) {
  ControllerRecord& c = rich();
  for (int pretend : {0, 1}) {
    RunSettings run;
    run.pretend = pretend;
    // Gives each round a single reason not to start: first background sampling is off without
    // pretend, then pretend is on with background sampling enabled.
    run.background_enabled = pretend;  // -t 0, or pretend mode on its own
    EXPECT_FALSE(start_controller_samplers(test::run_sink(), c, run, flags).has_value());
  }
  // Checked once after both rounds, as nothing is reset between them. The empty event list shows
  // that no thread was started at all, which an empty worker list alone would not.
  EXPECT_TRUE(fake().thread_events.empty());
  EXPECT_TRUE(process_state().temp_files.all().empty());
  EXPECT_EQ(process_state().workers.size(), 0u);
}

}  // namespace
}  // namespace orvex
