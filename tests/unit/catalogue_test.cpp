#include "catalogue/catalogue_conditions.h"
#include "catalogue/catalogue_walker.h"
#include "catalogue/poststats_catalogue.h"
#include "catalogue/prestats_catalogue.h"
#include "support/catalogue_recorder.h"

#include <functional>

namespace orvex {
namespace {

using test::CatalogueRecorder;

// ---------------------------------------------------------------------------
// Condition words

struct WordCase {
  // Doubles as the suffix of the generated test name, so it must be unique in its table and hold
  // just letters, digits or underscores, or GoogleTest refuses the suite.
  const char* name;
  Condition condition;
  // Receives all three sources that the conditions are decided from, although a row may change
  // just one of them. An empty body tests the word against the state the fixture starts with.
  std::function<void(RunSettings&, ServiceFlags&, ControllerRecord&)> setup;
  bool holds;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WordCase. Without it a failing row would be printed as a dump of the struct's bytes.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

// CoreTest is already a GoogleTest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second testing::Test base.
class CatalogueConditionTest : public test::CoreTest,
                               public ::testing::WithParamInterface<WordCase> {};

TEST_P(CatalogueConditionTest, DecidesTheWord) {
  const WordCase& c = GetParam();
  ControllerRecord& record = add_controller("c1");
  c.setup(settings_to_set(), process_state().service_flags, record);
  EXPECT_EQ(condition_holds(c.condition, test::current_target().conditions()), c.holds);
}

using S = RunSettings;
using F = ServiceFlags;
using R = ControllerRecord;

// A plain licence word holds for a count of exactly 1, so nfs = 2 fails just as cifs = 0 does. The
// not_1 words turn this round and hold for 0 and 2. fcp_or_iscsi needs one of its two counts to be
// exactly 1, so 2 and 2 fail. Words joined with | must all hold: cifs = 1 with zenthary = 0 fails
// cifs | tanvel. z_not_given looks at no_core_stats and not at perf_only, and a bit that belongs
// to no word makes the result false.
INSTANTIATE_TEST_SUITE_P(
    CatalogueWords, CatalogueConditionTest,
    ::testing::Values(
        WordCase{"AlwaysHolds", when::always, [](S&, F&, R&) {}, true},
        WordCase{"MNotGiven", when::m_not_given, [](S&, F&, R&) {}, true},
        WordCase{"MGiven", when::m_not_given, [](S& s, F&, R&) { s.restricted_mode = 1; }, false},
        WordCase{"ZNotGivenWithP", when::z_not_given, [](S& s, F&, R&) { s.perf_only = 1; }, true},
        WordCase{"ZGiven", when::z_not_given,
                 [](S& s, F&, R&) { s.perf_only = s.no_core_stats = 1; }, false},
        WordCase{"NfsCountOne", when::nfs, [](S&, F& f, R&) { f.nfs = 1; }, true},
        WordCase{"NfsCountTwo", when::nfs, [](S&, F& f, R&) { f.nfs = 2; }, false},
        WordCase{"CifsCountZero", when::cifs, [](S&, F& f, R&) { f.cifs = 0; }, false},
        WordCase{"FcpCountOne", when::fcp, [](S&, F& f, R&) { f.fcp = 1; }, true},
        WordCase{"IscsiCountOne", when::iscsi, [](S&, F& f, R&) { f.iscsi = 1; }, true},
        WordCase{"HoldvaneReadsHv", when::holdvane, [](S&, F& f, R&) { f.hv = 1; }, true},
        WordCase{"HoldvaneBothLicences", when::holdvane, [](S&, F& f, R&) { f.hv = 2; }, false},
        WordCase{"TanvelReadsZenthary", when::tanvel, [](S&, F& f, R&) { f.zenthary = 1; }, true},
        WordCase{"CobbrelReadsCobBrel", when::cobbrel, [](S&, F& f, R&) { f.cob_brel = 1; }, true},
        WordCase{"ASis", when::a_sis, [](S&, F& f, R&) { f.a_sis = 1; }, true},
        WordCase{"Cluster", when::cluster, [](S&, F& f, R&) { f.cluster = 1; }, true},
        WordCase{"FennmarkNot1Zero", when::fennmark_not_1, [](S&, F& f, R&) { f.fennmark = 0; },
                 true},
        WordCase{"FennmarkNot1One", when::fennmark_not_1, [](S&, F& f, R&) { f.fennmark = 1; },
                 false},
        WordCase{"FennmarkNot1Two", when::fennmark_not_1, [](S&, F& f, R&) { f.fennmark = 2; },
                 true},
        WordCase{"TanvelNot1Two", when::tanvel_not_1, [](S&, F& f, R&) { f.zenthary = 2; }, true},
        WordCase{"TanvelNot1One", when::tanvel_not_1, [](S&, F& f, R&) { f.zenthary = 1; },
                 false},
        WordCase{"FennmarkNonZeroTwo", when::fennmark_non_zero,
                 [](S&, F& f, R&) { f.fennmark = 2; }, true},
        WordCase{"FennmarkNonZeroZero", when::fennmark_non_zero,
                 [](S&, F& f, R&) { f.fennmark = 0; }, false},
        WordCase{"NfsOnlyMode", when::nfs_only_mode, [](S&, F& f, R&) { f.nfs_only = 1; }, true},
        WordCase{"SelectiveStatsAtStart", when::selective_stats, [](S&, F&, R&) {}, true},
        WordCase{"AllObjectsStats", when::selective_stats,
                 [](S&, F& f, R&) { f.legacy_mode = 0; }, false},
        WordCase{"VkxRebuildFromRecord", when::vkx_rebuild, [](S&, F&, R& r) { r.vkx_rebuild = 1; },
                 true},
        WordCase{"VkxRebuildOff", when::vkx_rebuild, [](S&, F&, R& r) { r.vkx_rebuild = 0; },
                 false},
        WordCase{"FcpOrIscsiOnlyIscsi", when::fcp_or_iscsi,
                 [](S&, F& f, R&) { f.fcp = 0, f.iscsi = 1; }, true},
        WordCase{"FcpOrIscsiCountsTwo", when::fcp_or_iscsi,
                 [](S&, F& f, R&) { f.fcp = 2, f.iscsi = 2; }, false},
        WordCase{"AndNeedsBoth", when::cifs | when::tanvel,
                 [](S&, F& f, R&) { f.cifs = 1, f.zenthary = 0; }, false},
        WordCase{"AndBothHold", when::selective_stats | when::nfs | when::z_not_given,
                 [](S&, F& f, R&) { f.nfs = 1; }, true},
        WordCase{"UnknownBitNeverHolds", static_cast<Condition>(1u << 30), [](S&, F&, R&) {},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Walker rules, each case on a controller with every licence counted once

enum class Where { run_now, tanvel_config, tanvel_perf };

// One expectation about a run: how many times a command text turns up in one of three places.
// Commands that a case does not list go unchecked, so a row names just those that its rule
// decides.
struct Seen {
  Where where;
  // Compared as a whole: a row can expect "qtree stats" once in the same run that issues "qtree
  // stats -z" and "qtree stats vol0". In the Tanvel lists the comparison is string equality, so
  // trailing blanks count too.
  std::string text;
  // Zero asserts absence. Two asserts that the run issues the same text twice, as with igroup show
  // -v on VALDOS7.0.3, so repeated commands must not be folded into one.
  int count;
};

struct WalkCase {
  const char* name;
  // Picks the catalogue: false runs the prestats tables, true the poststats ones.
  bool poststats;
  // Release label handed to rich_controller(). It decides which release groups join the common
  // ones; a label that matches no release leaves just the common groups.
  const char* label;
  // Applied after the rich controller is in place, so a row states just its deviation from one
  // licence of each kind.
  std::function<void(RunSettings&, ServiceFlags&, ControllerRecord&)> setup;
  std::vector<Seen> expected;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class CatalogueWalkTest : public CatalogueRecorder,
                          public ::testing::WithParamInterface<WalkCase> {};

TEST_P(CatalogueWalkTest, IssuesWhatTheConditionsAllow) {
  const WalkCase& c = GetParam();
  ControllerRecord& record = rich_controller(c.label);
  c.setup(settings_to_set(), process_state().service_flags, record);
  if (c.poststats) {
    EXPECT_FALSE(run_poststats_catalogue(test::current_target()));
  } else {
    EXPECT_FALSE(run_prestats_catalogue(test::current_target()));
  }
  for (const Seen& s : c.expected) {
    const std::vector<std::string>& list = s.where == Where::tanvel_config
                                               ? process_state().tanvel_lists.config
                                               : process_state().tanvel_lists.perf;
    int count = s.where == Where::run_now
                    ? runs(s.text)
                    : static_cast<int>(std::count(list.begin(), list.end(), s.text));
    EXPECT_EQ(count, s.count) << '"' << s.text << '"';
  }
}

// Short aliases for the first field of Seen, so that several expectations fit on one line of the
// table.
constexpr Where kRun = Where::run_now;
constexpr Where kTanvelConfig = Where::tanvel_config;
constexpr Where kTanvelPerf = Where::tanvel_perf;
// These two fill WalkCase::poststats and OrderCase::poststats, so a swapped value would run the
// other catalogue.
constexpr bool kPre = false;
constexpr bool kPost = true;

// perf_only drops the configuration commands, config_only drops the performance commands and the
// per-volume qtree step, and restricted_mode drops the unrestricted groups. A count of 2 fails the
// plain licence words but passes the not_1 words: with fennmark = 2, fennmark status -l is absent
// while qtree stats -z and the per-volume step run. With fennmark = 0, qtree stats -z still runs
// but the step does not. Labels must match a release exactly, so "valdos7.2.1 " gets exportfs from
// the common groups but no quota status.
INSTANTIATE_TEST_SUITE_P(
    CatalogueRules, CatalogueWalkTest,
    ::testing::Values(
        WalkCase{"PLeavesOutConfig", kPre, "VALDOS7.2.1", [](S& s, F&, R&) { s.perf_only = 1; },
                 {{kRun, "exportfs", 0}, {kRun, "quota status", 0},
                  {kTanvelConfig, "rdfile TLPATH/etc/exports", 0}, {kRun, "netstat -x", 1},
                  {kRun, "qtree stats vol0", 1}}},
        WalkCase{"CLeavesOutPerfAndQtreeStep", kPre, "VALDOS7.2.1",
                 [](S& s, F&, R&) { s.config_only = 1; },
                 {{kRun, "exportfs", 1}, {kRun, "netstat -x", 0}, {kRun, "qtree stats -z", 0},
                  {kRun, "qtree stats vol0", 0}, {kTanvelConfig, "rdfile TLPATH/etc/exports", 1},
                  {kTanvelPerf, "tanvel run TLNAME qtree status", 0}}},
        WalkCase{"PostCLeavesOutPerf", kPost, "VALDOS7.2.1",
                 [](S& s, F&, R&) { s.config_only = 1; },
                 {{kRun, "df -r", 1}, {kRun, "raid_config -r", 0}, {kRun, "qtree stats vol0", 0}}},
        WalkCase{"MSkipsTheUnrestrictedGroups", kPre, "VALDOS7.2.1",
                 [](S& s, F&, R&) { s.restricted_mode = 1; },
                 {{kRun, "exportfs", 0}, {kRun, "netstat -x", 0}, {kRun, "quota status", 0},
                  {kRun, "zarn cpstats", 0}, {kRun, "cifs shares", 1},
                  {kRun, "cifs sessions -s", 1}, {kRun, "stats start -I orvex_cifs cifs", 1}}},
        WalkCase{"PostMSkipsTheUnrestrictedGroups", kPost, "VALDOS7.2.1",
                 [](S& s, F&, R&) { s.restricted_mode = 1; },
                 {{kRun, "df -r", 0}, {kRun, "raid_config -r", 0}, {kRun, "quota status", 0},
                  {kRun, "zarn cpstats", 0}, {kRun, "holdvane status ", 1},
                  {kRun, "mem_stats", 1}}},
        WalkCase{"ZStartsNoCoreInstances", kPre, "VALDOS7.1.2",
                 [](S& s, F&, R&) { s.perf_only = s.no_core_stats = 1; },
                 {{kRun, "stats start -I orvex_disk disk", 0},
                  {kRun, "stats start -I orvex_nvram nvram ", 0},
                  {kRun, "stats start -I orvex_nfs nfsv3 ", 0},
                  {kRun, "stats start -I orvex_cifs cifs", 1}, {kRun, "exportfs", 0}}},
        WalkCase{"WithoutZTheCoreInstancesStart", kPre, "VALDOS7.1.2", [](S&, F&, R&) {},
                 {{kRun, "stats start -I orvex_disk disk", 1},
                  {kRun, "stats start -I orvex_nfs nfsv3 ", 1}}},
        WalkCase{"PostZLeavesOutLogsAndCoreStops", kPost, "VALDOS7.1.2",
                 [](S& s, F&, R&) { s.perf_only = s.no_core_stats = 1; },
                 {{kRun, "mem_stats", 0}, {kRun, "rdfile /etc/messages", 0},
                  {kRun, "stats stop -I orvex_nvram", 0}, {kRun, "stats stop -I orvex_nfs", 0},
                  {kRun, "stats stop -I orvex_cifs", 1}, {kRun, "df -r", 0}}},
        WalkCase{"NfsStartNeedsNfsLicence", kPre, "VALDOS7.0.2", [](S&, F& f, R&) { f.nfs = 0; },
                 {{kRun, "stats start -I orvex_nfs nfsv3 ", 0},
                  {kRun, "stats start -I orvex_disk disk", 1}}},
        WalkCase{"NfsStopWithoutNfsLicence", kPost, "VALDOS7.0.2", [](S&, F& f, R&) { f.nfs = 0; },
                 {{kRun, "stats stop -I orvex_nfs nfsv3", 1}}},
        WalkCase{"CountTwoGetsNoneOfItsGroups", kPre, "VALDOS7.2.1",
                 [](S&, F& f, R&) { f.hv = 2, f.cifs = 2; },
                 {{kRun, "holdvane status -c", 0}, {kRun, "cifs shares", 0},
                  {kRun, "rdfile /etc/cifsconfig_share.cfg", 0}, {kRun, "cifs sessions -s", 0},
                  {kTanvelConfig, "tanvel run TLNAME cifs shares", 0}}},
        WalkCase{"FennmarkTwoGetsNotOneGroupsAndQtreeStep", kPre, "VALDOS7.2.1",
                 [](S&, F& f, R&) { f.fennmark = 2; },
                 {{kRun, "fennmark status -l", 0}, {kRun, "qtree stats -z", 1},
                  {kRun, "qtree stats", 1}, {kRun, "qtree stats vol0", 1},
                  {kRun, "qtree stats -z vol0", 1},
                  {kTanvelPerf, "tanvel run TLNAME qtree stats -z", 1}}},
        WalkCase{"FennmarkZeroHasNoQtreeStep", kPre, "VALDOS7.2.1",
                 [](S&, F& f, R&) { f.fennmark = 0; },
                 {{kRun, "qtree stats -z", 1}, {kRun, "qtree stats vol0", 0}}},
        WalkCase{"VkxRebuildOffHasNoQtreeStep", kPost, "VALDOS7.2.1",
                 [](S&, F&, R& r) { r.vkx_rebuild = 0; },
                 {{kRun, "qtree stats vol0", 0}, {kRun, "fennmark status -l", 2}}},
        WalkCase{"TanvelTwoOn65PutsRegistryInTanvelList", kPre, "VALDOS6.5",
                 [](S&, F& f, R&) { f.zenthary = 2; },
                 {{kTanvelConfig, "rdfile /etc/registry", 1},
                  {kTanvelConfig, "rdfile TLPATH/etc/exports", 0}, {kRun, "rdfile /etc/registry", 0}}},
        WalkCase{"TanvelOneOn65", kPre, "VALDOS6.5", [](S&, F&, R&) {},
                 {{kTanvelConfig, "rdfile /etc/registry", 0},
                  {kTanvelConfig, "rdfile TLPATH/etc/exports", 1},
                  {kTanvelConfig, "rdfile TLPATH/etc/cifsconfig_share.cfg", 1},
                  {kTanvelConfig, "rdfile TLPATH/etc/registry", 0}}},
        WalkCase{"TanvelTwoOn70HasNoRegistryEntry", kPre, "VALDOS7.0",
                 [](S&, F& f, R&) { f.zenthary = 2; },
                 {{kTanvelConfig, "rdfile /etc/registry", 0}, {kRun, "rdfile /etc/registry", 1}}},
        WalkCase{"IscsiAloneIsFcpOrIscsi", kPre, "VALDOS7.2.1", [](S&, F& f, R&) { f.fcp = 0; },
                 {{kRun, "lun config_check -v", 1}, {kRun, "lun stats -z", 1},
                  {kRun, "fcp show cfmode", 0}, {kRun, "stats start -I orvex_lun lun ", 1},
                  {kRun, "stats start -I orvex_fcp fcp", 0}}},
        WalkCase{"FcpTwoIscsiZeroIsNeither", kPre, "VALDOS7.2.1",
                 [](S&, F& f, R&) { f.fcp = 2, f.iscsi = 0; },
                 {{kRun, "lun config_check -v", 0},
                  {kTanvelConfig, "tanvel run TLNAME lun show -m", 0},
                  {kTanvelPerf, "tanvel run TLNAME lun stats -z", 0}}},
        WalkCase{"NfsOnlyMode", kPre, "VALDOS7.2.1",
                 [](S& s, F& f, R&) {
                   // NFS-only mode is tested together with restricted mode, which takes the
                   // unrestricted groups out of the run, so they cannot add to the counts expected
                   // below.
                   s.restricted_mode = 1;
                   // Clears the licence counts that the rich controller brought along. It must
                   // stand before the next line, whose values it would otherwise wipe out.
                   f = ServiceFlags{};
                   // The NFS count is set along with the mode, because the ordinary NFS word still
                   // asks for a count of 1 and the mode does not stand in for it.
                   f.nfs = f.nfs_only = 1;
                 },
                 {{kRun, "ifstat -z -a   ", 1}, {kRun, "nfsstat -z ", 2}, {kRun, "nfs_hist -z", 2},
                  {kRun, "zarn_susp -z", 1}, {kRun, "stats start -I orvex_nfs nfsv3 ", 1}}},
        WalkCase{"PostNfsOnlyMode", kPost, "VALDOS7.2.1",
                 [](S& s, F& f, R&) {
                   s.restricted_mode = 1;
                   // The same reset as in the prestats row, so the expected commands cannot be
                   // owed to a CIFS, FCP or other licence left over from the rich controller.
                   f = ServiceFlags{};
                   f.nfs = f.nfs_only = 1;
                 },
                 {{kRun, "ifstat -a -v   ", 1}, {kRun, "nfsstat -d", 2}, {kRun, "zarn_susp -w", 1}}},
        WalkCase{"AllObjectsModeStartsNothing", kPre, "VALDOS7.1.2",
                 [](S&, F& f, R&) { f.legacy_mode = 0; },
                 {{kRun, "stats start -I orvex_cifs cifs", 0},
                  {kRun, "stats start -I orvex_lun lun ", 0}, {kRun, "fcp stats -z", 1}}},
        WalkCase{"AllObjectsModeStopsNothing", kPost, "VALDOS7.1.2",
                 [](S&, F& f, R&) { f.legacy_mode = 0; },
                 {{kRun, "stats stop -I orvex_cifs", 0}, {kRun, "stats stop -I orvex_lun", 0}}},
        WalkCase{"ExtCacheStoppedInTheStartingSection", kPre, "VALDOS7.2.1", [](S&, F&, R&) {},
                 {{kRun, "stats stop -I orvex_ext_cache", 1},
                  {kRun, "stats stop -I orvex_ext_cache_obj", 1}}},
        WalkCase{"Fcp70To703AddsOnlyIgroup", kPre, "VALDOS7.0.3", [](S&, F&, R&) {},
                 {{kRun, "igroup show -v", 2}, {kRun, "fcp show cfmode", 0},
                  {kRun, "fcp stats", 0}}},
        WalkCase{"PostFcp70To703", kPost, "VALDOS7.0.3", [](S&, F&, R&) {},
                 {{kRun, "fcp status", 0}, {kRun, "fcp stats", 0}}},
        WalkCase{"BareValdosGetsCommonGroupsOnly", kPre, "VALDOS", [](S&, F&, R&) {},
                 {{kRun, "exportfs", 1}, {kRun, "netstat -x", 1}, {kRun, "quota", 0},
                  {kRun, "quota status", 0}, {kRun, "qtree stats -z", 0},
                  {kRun, "rdfile /etc/cifsconfig_share.cfg", 0}, {kRun, "qtree stats vol0", 1},
                  {kTanvelPerf, "tanvel run TLNAME qtree status", 0}}},
        WalkCase{"ForcedLabelOfAnotherFormGetsCommonGroupsOnly", kPost, "VALDOS7.2.9",
                 [](S&, F&, R&) {},
                 {{kRun, "df -r", 1}, {kRun, "quota status", 0}, {kRun, "zarn cpstats", 0},
                  {kRun, "stats stop -I orvex_cifs", 0}}},
        WalkCase{"LabelsCompareAsAWhole", kPre, "valdos7.2.1 ", [](S&, F&, R&) {},
                 {{kRun, "quota status", 0}, {kRun, "exportfs", 1}}},
        WalkCase{"PostTanvelEntriesGoToThePerformanceList", kPost, "VALDOS7.2.1",
                 [](S&, F& f, R&) { f.fennmark = 2; },
                 {{kTanvelPerf, "tanvel run TLNAME cifs top", 1},
                  {kTanvelPerf, "tanvel run TLNAME qtree stats ", 1},
                  {kTanvelConfig, "tanvel run TLNAME qtree stats ", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Walking order

struct OrderCase {
  const char* name;
  bool poststats;
  const char* label;
  // Must be issued before the command in then, with any number of others in between, since just
  // the two positions are compared.
  const char* first;
  const char* then;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class CatalogueOrderTest : public CatalogueRecorder,
                           public ::testing::WithParamInterface<OrderCase> {};

TEST_P(CatalogueOrderTest, RunsInTableOrder) {
  const OrderCase& c = GetParam();
  rich_controller(c.label);
  if (c.poststats) {
    EXPECT_FALSE(run_poststats_catalogue(test::current_target()));
  } else {
    EXPECT_FALSE(run_prestats_catalogue(test::current_target()));
  }
  int first = position(c.first);
  int then = position(c.then);
  ASSERT_GE(first, 0) << c.first;
  ASSERT_GE(then, 0) << c.then;
  EXPECT_LT(first, then);
}

// Configuration comes before performance, common groups before those of a release, and the
// per-volume step at the end. Inside a release group the order is that release's own and must not
// be unified: on prestats, VALDOS7.2 starts orvex_cob before orvex_pri, while VALDOS7.1.2 starts
// orvex_pri first.
INSTANTIATE_TEST_SUITE_P(
    CatalogueOrders, CatalogueOrderTest,
    ::testing::Values(
        OrderCase{"ConfigBeforePerf", kPre, "VALDOS7.3", "snap status", "netstat -x"},
        OrderCase{"CommonBeforeReleaseGroups", kPre, "VALDOS7.3", "routed status", "quota status"},
        OrderCase{"CommonPerfBeforeReleasePerf", kPre, "VALDOS7.0.2", "ic stats performance",
                  "vol media_scrub status -v"},
        OrderCase{"Pre72CobBeforePri", kPre, "VALDOS7.2", "stats start -I orvex_cob cobbrel",
                  "stats start -I orvex_pri priorityqueue prisched"},
        OrderCase{"Pre712PriBeforeCob", kPre, "VALDOS7.1.2",
                  "stats start -I orvex_pri priorityqueue prisched",
                  "stats start -I orvex_cob cobbrel"},
        OrderCase{"Pre72CifsSessionsBeforeFcpStats", kPre, "VALDOS7.2", "cifs sessions -s",
                  "fcp stats"},
        OrderCase{"Post72CobBeforeRa", kPost, "VALDOS7.2", "stats stop -I orvex_cob cobbrel",
                  "stats stop -I orvex_ra readahead"},
        OrderCase{"Post712AggrBeforeCob", kPost, "VALDOS7.1.2", "stats stop -I orvex_aggr",
                  "stats stop -I orvex_cob"},
        OrderCase{"Post721NfsStopBeforeNvram", kPost, "VALDOS7.2.1", "stats stop -I orvex_nfs",
                  "stats stop -I orvex_nvram"},
        OrderCase{"QtreeStepLast", kPost, "VALDOS7.2.1", "stats stop -I orvex_iscsi",
                  "qtree stats vol0"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Per-volume steps, labels and lists

class CatalogueStepsTest : public CatalogueRecorder {};

TEST_F(CatalogueStepsTest, PrestatsQtreeStepAlternatesPlainAndResetPerVolume) {
  rich_controller("VALDOS7.2.1").safe_volumes = {"vol0", "db_1"};
  EXPECT_FALSE(prestats_qtree_stats(process_state().run_output, test::current_record()));
  EXPECT_THAT(texts(), ::testing::ElementsAre("qtree stats vol0", "qtree stats -z vol0",
                                              "qtree stats db_1", "qtree stats -z db_1"));
}

TEST_F(CatalogueStepsTest, PoststatsQtreeStepReadsEachVolume) {
  rich_controller("VALDOS7.2.1").safe_volumes = {"vol0", "db_1"};
  EXPECT_FALSE(poststats_qtree_stats(process_state().run_output, test::current_record()));
  EXPECT_THAT(texts(), ::testing::ElementsAre("qtree stats vol0", "qtree stats db_1"));
}

TEST_F(CatalogueStepsTest, EmptySafeVolumeListIssuesNothing) {
  rich_controller("VALDOS7.2.1").safe_volumes.clear();
  EXPECT_FALSE(prestats_qtree_stats(process_state().run_output, test::current_record()));
  EXPECT_FALSE(poststats_qtree_stats(process_state().run_output, test::current_record()));
  EXPECT_TRUE(commands.empty());
}

TEST_F(CatalogueStepsTest, OverlongVolumeCommandIsCutToTheTemplateBuffer) {
  rich_controller("VALDOS7.2.1").safe_volumes = {std::string(250, 'v')};
  EXPECT_FALSE(prestats_qtree_stats(process_state().run_output, test::current_record()));
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].text, "qtree stats " + std::string(243, 'v'));
  EXPECT_EQ(commands[1].text, "qtree stats -z " + std::string(240, 'v'));
}

TEST_F(CatalogueStepsTest, EachCommandStandsUnderItsSectionLabel) {
  rich_controller("VALDOS7.2.1").name = "filer9";
  EXPECT_FALSE(run_prestats_catalogue(test::current_target()));
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front().label, "CONFIG filer9 PRESTATS");
  EXPECT_EQ(commands.back().label, "PERF filer9 PRESTATS");
  EXPECT_EQ(commands[position("netstat -x")].label, "PERF filer9 PRESTATS");
  EXPECT_EQ(commands[position("netstat -x") - 1].label, "CONFIG filer9 PRESTATS");
  commands.clear();
  EXPECT_FALSE(run_poststats_catalogue(test::current_target()));
  EXPECT_EQ(commands.front().label, "CONFIG filer9 POSTSTATS");
  EXPECT_EQ(commands.back().label, "PERF filer9 POSTSTATS");
}

TEST_F(CatalogueStepsTest, LabelIsLeftAsTheLastSectionSetIt) {
  rich_controller("VALDOS7.2.1");
  settings_to_set().config_only = 1;
  EXPECT_FALSE(run_poststats_catalogue(test::current_target()));
  EXPECT_EQ(process_state().run_output.section_label(), "CONFIG c1 POSTSTATS");
  settings_to_set().config_only = 0;
  settings_to_set().perf_only = 1;
  process_state().run_output.set_section_label("HOST");
  EXPECT_FALSE(run_prestats_catalogue(test::current_target()));
  EXPECT_EQ(process_state().run_output.section_label(), "PERF c1 PRESTATS");
}

TEST_F(CatalogueStepsTest, EveryRunStartsWithEmptyTanvelLists) {
  rich_controller("VALDOS7.2.1");
  process_state().service_flags.zenthary = 0;
  process_state().tanvel_lists.config = {"stale config"};
  process_state().tanvel_lists.perf = {"stale perf"};
  EXPECT_FALSE(run_prestats_catalogue(test::current_target()));
  EXPECT_TRUE(process_state().tanvel_lists.config.empty());
  EXPECT_TRUE(process_state().tanvel_lists.perf.empty());

  process_state().service_flags.zenthary = 1;
  EXPECT_FALSE(run_prestats_catalogue(test::current_target()));
  ASSERT_FALSE(process_state().tanvel_lists.config.empty());
  EXPECT_FALSE(run_poststats_catalogue(test::current_target()));
  EXPECT_TRUE(process_state().tanvel_lists.config.empty());
  EXPECT_FALSE(process_state().tanvel_lists.perf.empty());
}

}  // namespace
}  // namespace orvex
