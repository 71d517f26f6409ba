/*
 * Checks how a controller's services are worked out, first with the small text readers alone, then
 * through detect_services as a whole. The plain tests hand licence, sysconfig or registry lines to
 * one reader and compare its result. The fixture tests script the controller's replies, run
 * detection and look at the commands asked, the controller's record and the loaded service flags.
 * The record keeps what was detected and the process-wide flags are loaded from it, so settings
 * and replies must be in place before detect() runs.
 */
#include "discovery/services.h"

#include "orvex/limits.h"
#include "core/output.h"
#include "support/scripted_controller.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using test::ScriptedController;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Compared with the entire captured stderr, so any extra output during a fallback fails the tests.
constexpr const char* kFallback = "Failed to detect licensed services. Attempting all services.\n";

struct LicenceLineCase {
  const char* service;
  const char* line;
  int found;
};

TEST(ServicesLicence, PlainSubstringTestsWithoutNot) {
  FakePlatformScope scope;
  // The fcp row covers a blank line: without the service's name there is no licence, even though
  // "not" is absent too.
  const LicenceLineCase cases[] = {
      {"nfs", "nfs site ABC1234\n", 1},
      {"nfs", "nfs not licensed\n", 0},
      {"iscsi", "iscsi site XYZ987\n", 1},
      {"cifs", "cifs nothing to say\n", 0},  // "not" anywhere, even inside a word
      {"nfs", "NFS site ABC\n", 0},          // case-sensitive
      {"fcp", "\n", 0},
  };
  for (const LicenceLineCase& c : cases) {
    EXPECT_EQ(has_licence(test::run_sink(), c.service, c.line), c.found)
        << c.service << " in " << c.line;
  }
}

TEST(ServicesLicence, FoundLicenceIsTracedInDebugMode) {
  FakePlatformScope scope;
  settings_to_set().debug = 1;
  testing::internal::CaptureStderr();
  has_licence(test::run_sink(), "a_sis", "a_sis site Q\n");
  has_licence(test::run_sink(), "cifs", "cifs not licensed\n");
  // The whole output is compared, so a trace for the refused cifs line would fail here.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "DEBUG: Found license: a_sis\n");
}

const std::vector<std::string> kLicenceOutput = {
    "nfs site ABC\n",          "cifs not licensed\n",    "iscsi site DEF\n",
    "fcp cifs site GHI\n",     "zenthary site J\n",      "tanvel site K\n",
    "hv_valdos_pri site L\n",  "hv_valdos_sec site M\n", "fennmark site N\n",
    "dafs site O\n",           "cob_brel site P\n",      "a_sis cluster site Q\n",
};

TEST(ServicesLicence, CountsEveryServiceALineNames) {
  FakePlatformScope scope;
  LicenceCounts counts = count_licences(test::run_sink(), kLicenceOutput, false);
  EXPECT_EQ(counts.nfs, 1);
  EXPECT_EQ(counts.cifs, 1);  // only from the fcp line
  EXPECT_EQ(counts.fcp, 1);
  EXPECT_EQ(counts.iscsi, 1);
  // Two lines feed this count, the zenthary one and the tanvel one, just as hv collects
  // hv_valdos_pri and hv_valdos_sec.
  EXPECT_EQ(counts.zenthary, 2);
  EXPECT_EQ(counts.hv, 2);
  EXPECT_EQ(counts.fennmark, 1);
  EXPECT_EQ(counts.dafs, 1);
  EXPECT_EQ(counts.cob_brel, 1);
  EXPECT_EQ(counts.a_sis, 1);
  EXPECT_EQ(counts.cluster, 1);
}

TEST(ServicesLicence, NfsWordCountsNfsAlone) {
  FakePlatformScope scope;
  LicenceCounts counts = count_licences(test::run_sink(), kLicenceOutput, true);
  EXPECT_EQ(counts.nfs, 1);
  // One sum replaces ten checks; a single service counted once would make it 1.
  EXPECT_EQ(counts.cifs + counts.fcp + counts.iscsi + counts.zenthary + counts.hv +
                counts.fennmark + counts.dafs + counts.cob_brel + counts.a_sis + counts.cluster,
            0);
}

TEST(ServicesProcessors, OnlyTheLastDigitBeforeTheLineEndCounts) {
  struct Case {
    std::vector<std::string> lines;
    int processors;
  };
  // A result of 1 needs a 1 directly before "\n" or "\r\n" on a Processors line. Thus 11 reads as
  // 1, while 4, a trailing blank or no lines at all give 2.
  const Case cases[] = {
      {{"System ID: 0101\n", "Processors: 1\n"}, 1},
      {{"Processors: 4\n"}, 2},
      {{"Processors: 11\n"}, 1},
      {{"Processors: 1\r\n"}, 1},
      {{"Processors: 1"}, 2},  // no line end after the digit
      {{"Processors: 1\r\r\n"}, 2},
      {{"Processors: 1 \n"}, 2},
      {{"Memory: 1\n"}, 2},
      {{}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(processors_from_sysconfig(c.lines), c.processors)
        << (c.lines.empty() ? "(none)" : c.lines.back());
  }
}

TEST(ServicesSafeVolumes, TakesTheThirdPieceOfFennmarkedOffLines) {
  // Split at the dots, options.vols.vol0.fennmarked=off has vol0 as its third piece. The carriage
  // return in the last row does no harm, and the results keep the order of the lines.
  std::vector<std::string> lines = {
      "options.vols.vol0.fennmarked=off\n",
      "options.vols.vol1.fennmarked=on\n",
      "options.vols.vol2.other=off\n",
      "fennmarked=off\n",                          // too few pieces
      "options.fennmarked=off\n",                  // too few pieces
      "options.vols.v&del.fennmarked=off\n",       // unsafe name
      "options.vols.v%x%.fennmarked=off\n",        // unsafe name
      "options.vols..fennmarked=off\n",            // empty name
      "options.vols.vol3.fennmarked=off\r\n",
  };
  EXPECT_THAT(safe_volumes_from_registry(lines), ElementsAre("vol0", "vol3"));
}

TEST(ServicesSafeVolumes, ListStopsAtItsLimit) {
  std::vector<std::string> lines;
  // Names v0 to v299 go in, more than the list holds. The first 256 stay, so the last entry is
  // v255.
  for (int i = 0; i < 300; ++i) lines.push_back(format("options.vols.v%d.fennmarked=off\n", i));
  std::vector<std::string> volumes = safe_volumes_from_registry(lines);
  // ASSERT rather than EXPECT, because back() on an empty vector is undefined.
  ASSERT_EQ(volumes.size(), limits::kSafeVolumes);
  EXPECT_EQ(volumes.back(), "v255");
}

class ServicesDetectTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    record_ = &add_controller("filer1");
    record_->vkx_rebuild = 1;
    // The flags hold 1 when nothing was loaded, so a 0 there proves a load from this record.
    record_->legacy_mode = 0;
  }
  // Runs detect_services and returns what it wrote on standard error.
  std::string detect() {
    // gtest allows one stderr capture at a time, so a test must not have its own open when it
    // calls detect().
    testing::internal::CaptureStderr();
    EXPECT_FALSE(detect_services(test::run_sink(), test::current_record(), settings(),
                                 process_state().service_flags));
    return testing::internal::GetCapturedStderr();
  }
  ControllerRecord* record_ = nullptr;
  // Built before SetUp runs, so fake() must be usable as soon as the base class is constructed.
  ScriptedController controller_{fake()};
};

TEST_F(ServicesDetectTest, DetectsOnceThenOnlyReloads) {
  controller_.set("license", "nfs site A\ncifs site B\nzenthary site C\n");
  controller_.set("sysconfig", "Processors: 1\n");

  EXPECT_EQ(detect(), "");
  // There is no registry walk although vkx_rebuild is on, because no fennmark licence was found.
  EXPECT_THAT(controller_.asked, ElementsAre("license", "sysconfig"));
  EXPECT_EQ(record_->services_detected, 1);
  EXPECT_EQ(record_->nfs, 1);
  EXPECT_EQ(record_->cifs, 1);
  EXPECT_EQ(record_->fcp, 0);
  EXPECT_EQ(record_->zenthary, 1);
  EXPECT_EQ(record_->processors, 1);
  const ServiceFlags& flags = process_state().service_flags;
  EXPECT_EQ(flags.nfs, 1);
  EXPECT_EQ(flags.cifs, 1);
  EXPECT_EQ(flags.zenthary, 1);
  EXPECT_EQ(flags.processors, 1);
  EXPECT_EQ(flags.legacy_mode, 0);

  // Another controller's flags were loaded in between; this one's come back.
  process_state().service_flags = ServiceFlags{};
  // services_detected is 1 by now, so this call sends no command and refills the flags from the
  // record.
  detect();
  EXPECT_THAT(controller_.asked, ElementsAre("license", "sysconfig"));
  EXPECT_EQ(process_state().service_flags.cifs, 1);
  EXPECT_EQ(process_state().service_flags.legacy_mode, 0);
}

TEST_F(ServicesDetectTest, NoProtocolFoundAssumesTheMainServices) {
  // A zenthary licence does not count as a protocol, so the fallback still applies.
  controller_.set("license", "nfs not licensed\ncifs not licensed\nzenthary site C\n");
  controller_.set("sysconfig", "Processors: 4\n");

  EXPECT_EQ(detect(), kFallback);
  const ControllerRecord& r = *record_;
  // Eight fields at 1 each make 8. The fallback leaves zenthary, a_sis and cluster out.
  EXPECT_EQ(r.nfs + r.cifs + r.fcp + r.iscsi + r.dafs + r.hv + r.fennmark + r.cob_brel, 8);
  EXPECT_EQ(r.zenthary, 1);  // as detected
  EXPECT_EQ(r.a_sis, 0);
  EXPECT_EQ(r.cluster, 0);
  EXPECT_EQ(r.nfs_only, 0);
  EXPECT_EQ(r.processors, 2);
  EXPECT_EQ(process_state().service_flags.fennmark, 1);
}

TEST_F(ServicesDetectTest, FallbackNoticeIsLeftOutWhenQuiet) {
  settings_to_set().quiet = 1;
  EXPECT_EQ(detect(), "");
  // Only the notice is dropped; the fallback itself still turns cifs on.
  EXPECT_EQ(record_->cifs, 1);
}

TEST_F(ServicesDetectTest, NfsWordLooksForNfsAlone) {
  settings_to_set().restricted_mode = 1;
  settings_to_set().restricted_mode_word = "NFS";
  // cifs and fennmark are licensed here so that their zeros below come from the restriction, not
  // from missing licences.
  controller_.set("license", "nfs site A\ncifs site B\nfennmark site C\n");
  detect();
  EXPECT_EQ(record_->nfs, 1);
  EXPECT_EQ(record_->nfs_only, 1);
  EXPECT_EQ(record_->cifs, 0);
  EXPECT_EQ(record_->fennmark, 0);
  EXPECT_EQ(process_state().service_flags.nfs_only, 1);
}

TEST_F(ServicesDetectTest, NfsWordWithoutNfsFallsBackToEverything) {
  settings_to_set().restricted_mode = 1;
  settings_to_set().restricted_mode_word = "NFS";
  // In this mode the cifs licence does not count, so refusing nfs leaves nothing found. The
  // fallback then turns on cifs as well and leaves nfs_only at 0.
  controller_.set("license", "nfs not licensed\ncifs site B\n");
  EXPECT_EQ(detect(), kFallback);
  EXPECT_EQ(record_->nfs_only, 0);
  EXPECT_EQ(record_->nfs, 1);
  EXPECT_EQ(record_->cifs, 1);
}

TEST_F(ServicesDetectTest, PretendModeSendsNothingAndLoadsNothing) {
  settings_to_set().pretend = 1;
  record_->cifs = 3;  // left from nowhere: detection clears the fields first
  detect();
  EXPECT_TRUE(fake().interpreted.empty());
  EXPECT_EQ(record_->services_detected, 0);
  EXPECT_EQ(record_->cifs, 0);
  const ServiceFlags& flags = process_state().service_flags;
  EXPECT_EQ(flags.nfs + flags.cifs + flags.fennmark + flags.processors, 0);
  // SetUp gave the record 0, so a 1 here shows that the record was not copied into the flags.
  EXPECT_EQ(flags.legacy_mode, 1);
}

TEST_F(ServicesDetectTest, FennmarkLicenceRebuildsTheSafeVolumesOnEveryLoad) {
  controller_.set("license", "nfs site A\nfennmark site B\n");
  controller_.set("registry walk options.vols",
                  "options.vols.vol0.fennmarked=off\noptions.vols.vol1.fennmarked=on\n");
  settings_to_set().debug = 1;
  std::string err = detect();
  EXPECT_THAT(controller_.asked, ElementsAre("license", "sysconfig", "registry walk options.vols"));
  EXPECT_THAT(record_->safe_volumes, ElementsAre("vol0"));
  EXPECT_THAT(err, HasSubstr("DEBUG: Rebuilding vkx exclusion list on: filer1\n"
                             "DEBUG: --- Safe volume list ---\nDEBUG: vol0\n"));

  // The second call skips license and sysconfig but walks the registry again, making 3 + 1 = 4
  // commands. The new list replaces the old one, so vol0 must be gone.
  controller_.set("registry walk options.vols", "options.vols.vol7.fennmarked=off\n");
  detect();
  EXPECT_EQ(controller_.asked.size(), 4u);
  EXPECT_THAT(record_->safe_volumes, ElementsAre("vol7"));
}

TEST_F(ServicesDetectTest, NoRebuildWithoutFennmarkOrWithoutVkxRebuild) {
  controller_.set("license", "nfs site A\nfennmark site B\n");
  record_->vkx_rebuild = 0;
  detect();
  record_->vkx_rebuild = 1;
  // Detection is already done, so the licence reply is not read again and cannot bring fennmark
  // back. The record must be cleared too, since the load refills the flags from it.
  process_state().service_flags.fennmark = 0;
  record_->fennmark = 0;
  detect();
  EXPECT_THAT(controller_.asked, ElementsAre("license", "sysconfig"));
  EXPECT_TRUE(record_->safe_volumes.empty());
}

}  // namespace
}  // namespace orvex
