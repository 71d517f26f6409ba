/*
 * Follows a controller's version text on its way to the settings kept for that controller. The
 * text becomes a number such as 723, the number picks a label and a range of switches, and the
 * label together with the run's length picks the statit mode. The parser, the tables and the mode
 * choice are first tested alone, then together through identify_release, with either a scripted
 * answer to the version command or a forced text. Settings are shared state that the code reads
 * during the call, so each test changes them beforehand, and captured output is collected before
 * it is compared.
 */
#include "discovery/release.h"

#include "support/scripted_controller.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using test::ScriptedController;
using ::testing::HasSubstr;
using ::testing::Not;

// The unrecognised text follows this line in the notice, so for an empty text the notice is
// exactly this line.
constexpr const char* kUnknown = "Unknown version.  Using default command set\n";

// The flag selects the marker that must stand before the number: "Release" for a controller's
// answer, "VALDOS" for a forced text. The same text can pass with one and fail with the other, as
// "VALDOS7.0" and "Release 7.2.3" do.
struct ParseCase {
  const char* name;
  std::string text;
  bool forced;
  // Major * 100 + minor * 10 + patch, so 7.2.3 gives 723 and a missing patch counts as 0. Results
  // from 600 to 800 are valid; 8.0.1 would give 801 and comes back as 0, the value for
  // unrecognised text.
  int number;
};
// Found by GoogleTest through the argument's type; failure messages then show the case name
// instead of the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ReleaseParseTest : public ::testing::TestWithParam<ParseCase> {
 protected:
  FakePlatformScope scope_;
};

// Each case checks number and notice together, so a text that is refused silently fails here as
// much as one that is misread.
TEST_P(ReleaseParseTest, ReadsTheReleaseNumber) {
  const ParseCase& c = GetParam();
  testing::internal::CaptureStderr();
  int number = parse_release_number(test::run_sink(), c.text, c.forced);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(number, c.number);
  // The notice comes exactly when the text was not recognised.
  EXPECT_EQ(err, c.number == 0 ? kUnknown + c.text : "");
}

// Numbers follow C's prefixes: 07.02 is octal and gives 720, 010.0 gives 8.0 and so 800, while
// 09.1 stops before the 9, finds no dot after the 0 and fails. Code names win over a written
// number, as marrowind gives 723 despite "Release 6.5", and with two of them feldrake beats
// brellik although it stands later. The text with percent signs must come back unchanged in the
// notice, so it must not be used as a format. The case names become test names and so must be
// unique, with letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    ReleaseTexts, ReleaseParseTest,
    ::testing::Values(
        ParseCase{"Patch", "Quendal Release 7.2.3: Tue Mar 3 2009\n", false, 723},
        ParseCase{"PatchBeyondTable", "Release 7.2.6", false, 726},
        ParseCase{"PatchAboveLastRow", "Release 7.3.1", false, 731},
        ParseCase{"HighestValid", "Release 8.0", false, 800},
        ParseCase{"AboveRange", "Release 8.0.1", false, 0},
        ParseCase{"NoPatch", "Release 7.1", false, 710},
        ParseCase{"TrailingLetters", "Release 7.0.1R1", false, 701},
        ParseCase{"ValidBelowTable", "Release 6.4", false, 640},
        ParseCase{"LowestValid", "Release 6.0", false, 600},
        ParseCase{"BelowRange", "Release 5.9.9", false, 0},
        ParseCase{"Octal", "Release 07.02", false, 720},
        ParseCase{"OctalEight", "Release 010.0", false, 800},
        ParseCase{"OctalStopsAtNine", "Release 09.1", false, 0},
        ParseCase{"Hex", "Release 0x7.1", false, 710},
        ParseCase{"BlanksAndSign", "Release  +7.2.2", false, 722},
        ParseCase{"DotWithoutPatch", "Release 7.2.", false, 720},
        ParseCase{"NoDot", "Release 7", false, 0},
        ParseCase{"NoDigits", "Release x.1", false, 0},
        // A minor without digits reads as 0, like a patch without digits.
        ParseCase{"NoMinorDigits", "Quendal Release 7.x", false, 700},
        ParseCase{"DotWithoutMinor", "Quendal Release 7.", false, 700},
        ParseCase{"NoMinorDigitsThenPatch", "Release 7..3", false, 703},
        ParseCase{"NoMarker", "Quendal 7.2.3", false, 0},
        ParseCase{"Empty", "", false, 0},
        ParseCase{"NotAFormat", "Release %s%n%d", false, 0},
        ParseCase{"Codename", "Quendal marrowind Release 6.5", false, 723},
        ParseCase{"CodenameOrder", "brellik feldrake", false, 730},
        ParseCase{"EveryCodename", "quisset", false, 712},
        ParseCase{"Tovarnet", "tovarnet", false, 706},
        ParseCase{"Brellik", "brellik", false, 656},
        ParseCase{"ForcedRelease", "VALDOS7.0", true, 700},
        ParseCase{"ForcedPatch", "VALDOS7.2.3", true, 723},
        ParseCase{"ForcedCodename", "my-marrowind", true, 723},
        ParseCase{"ForcedWithoutValdos", "Release 7.2.3", true, 0},
        ParseCase{"ForcedPlainText", "custom build", true, 0},
        ParseCase{"UnforcedNeedsRelease", "VALDOS7.0", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Quiet drops the notice, not the result: the number is still 0, and the caller can still tell
// that the text was not recognised.
TEST(ReleaseParseQuiet, NoNoticeWhenQuiet) {
  FakePlatformScope scope;
  settings_to_set().quiet = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(parse_release_number(test::run_sink(), "garbage", false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

struct LabelCase {
  int number;
  const char* label;
};

// A number between two rows takes the lower one: 708 has no row of its own and gets the label of
// 707, and 719 gets that of 713. Below 650 the bare label is left, and from 730 up to 800 the last
// row holds.
TEST(ReleaseLabel, GreatestRowNotAboveTheNumber) {
  const LabelCase cases[] = {
      {0, "VALDOS"},          {640, "VALDOS"},        {649, "VALDOS"},      {650, "VALDOS6.5"},
      {655, "VALDOS6.5"},     {656, "VALDOS6.5.6"},   {699, "VALDOS6.5.6"}, {708, "VALDOS7.0.7"},
      {719, "VALDOS7.1.3"},   {726, "VALDOS7.2.3"},   {731, "VALDOS7.3"},   {800, "VALDOS7.3"},
  };
  for (const LabelCase& c : cases) EXPECT_EQ(release_label_for(c.number), c.label) << c.number;
}

TEST(ReleaseLabel, EveryRowIsReachedAtItsLowestNumberOnly) {
  // Pins the row count, so adding or removing a row means changing this number too. It is an
  // ASSERT because the loop below relies on the table.
  ASSERT_EQ(kReleaseTableSize, 19u);
  for (std::size_t i = 0; i < kReleaseTableSize; ++i) {
    const ReleaseRow& row = kReleaseTable[i];
    EXPECT_EQ(release_label_for(row.lowest), row.label);
    // One below a row's lowest number must give another label. This catches a lookup that is off
    // by one, and also two neighbouring rows with the same label.
    EXPECT_NE(release_label_for(row.lowest - 1), row.label);
    if (i > 0) {
      // The lowest numbers must rise strictly; two rows with the same one would leave one of them
      // out of reach.
      EXPECT_LT(kReleaseTable[i - 1].lowest, row.lowest);
    }
  }
}

// Both ends of a range belong to it, so the next one must start at last + 1. With the first
// starting at 0 and the last ending at kHighestRelease, each number the parser can return,
// including 0 for unrecognised text, falls into exactly one range.
TEST(ReleaseSwitchTable, RangesAreContiguousFromZeroToTheHighestRelease) {
  EXPECT_EQ(kReleaseSwitchTable[0].first, 0);
  for (std::size_t i = 1; i < kReleaseSwitchTableSize; ++i) {
    EXPECT_EQ(kReleaseSwitchTable[i].first, kReleaseSwitchTable[i - 1].last + 1);
  }
  EXPECT_EQ(kReleaseSwitchTable[kReleaseSwitchTableSize - 1].last, kHighestRelease);
}

// The number is held beside the text so that the test can first prove which range it is about to
// exercise.
struct SwitchCase {
  const char* forced;  // a -O value giving the number
  int number;
  int stats_enabled;
  int legacy_mode;
  int vkx_rebuild;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.forced; }

// CoreTest is already a GoogleTest fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second Test base and make the class ambiguous.
class ReleaseSwitchTest : public CoreTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ReleaseSwitchTest, SetsTheStatsSwitchesAndLogsThem) {
  const SwitchCase& c = GetParam();
  ControllerRecord& record = add_controller("filer1");
  // Starts at 1 so that a 0 afterwards shows that identify_release cleared it.
  record.vkx_rebuild = 1;
  settings_to_set().forced_os = c.forced;
  testing::internal::CaptureStderr();  // an unrecognised text is reported there
  int number = parse_release_number(test::run_sink(), c.forced, true);
  testing::internal::GetCapturedStderr();
  // Stops here if the text gives another number, since the checks below would then be about the
  // wrong range.
  ASSERT_EQ(number, c.number);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(identify_release(test::run_sink(), record, settings()));
  std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();

  // A forced text becomes the label as written, even "unknown", which parses to 0; the label table
  // is not used for it.
  EXPECT_EQ(record.release_label, c.forced);
  EXPECT_EQ(out, "");  // forced: no FILEROS line
  // With a forced release the controller is not asked for its version.
  EXPECT_TRUE(fake().interpreted.empty());
  EXPECT_EQ(record.stats_enabled, c.stats_enabled);
  EXPECT_EQ(record.legacy_mode, c.legacy_mode);
  EXPECT_EQ(record.vkx_rebuild, c.vkx_rebuild);
  std::string log = error_log();
  // The two sets of messages exclude each other. Legacy mode logs one line, full collection logs
  // two, and neither may show up in the other's case.
  if (c.legacy_mode) {
    EXPECT_THAT(log, HasSubstr(" : Enable selective stats objects (legacy_mode) on: filer1 "));
    EXPECT_THAT(log, Not(HasSubstr("Disabling frequent")));
  } else {
    EXPECT_THAT(log,
                HasSubstr(" : Disabling frequent VKX exclusion list rebuilding on: filer1 "));
    EXPECT_THAT(log, HasSubstr(" : Enable collection of all stats data on: filer1 "));
    EXPECT_THAT(log, Not(HasSubstr("legacy_mode")));
  }
}

// The switches do not simply turn over at one release. Stats come on at 705, but legacy mode goes
// off at 706, is back at 710, off at 713, back at 720 and off again at 722. The cases therefore
// sit on both sides of each change, and a single "from this release on" test could not replace the
// ranges.
INSTANTIATE_TEST_SUITE_P(ReleaseBoundaries, ReleaseSwitchTest,
                         ::testing::Values(SwitchCase{"unknown", 0, 0, 1, 1},
                                           SwitchCase{"VALDOS6.0", 600, 0, 1, 1},
                                           SwitchCase{"VALDOS7.0.4", 704, 0, 1, 1},
                                           SwitchCase{"VALDOS7.0.5", 705, 1, 1, 1},
                                           SwitchCase{"VALDOS7.0.6", 706, 1, 0, 0},
                                           SwitchCase{"VALDOS7.0.9", 709, 1, 0, 0},
                                           SwitchCase{"VALDOS7.1", 710, 1, 1, 1},
                                           SwitchCase{"VALDOS7.1.2", 712, 1, 1, 1},
                                           SwitchCase{"VALDOS7.1.3", 713, 1, 0, 0},
                                           SwitchCase{"VALDOS7.1.9", 719, 1, 0, 0},
                                           SwitchCase{"VALDOS7.2", 720, 1, 1, 1},
                                           SwitchCase{"VALDOS7.2.1", 721, 1, 1, 1},
                                           SwitchCase{"VALDOS7.2.2", 722, 1, 0, 0},
                                           SwitchCase{"VALDOS8.0", 800, 1, 0, 0}));

class ReleaseIdentifyTest : public CoreTest {};

TEST_F(ReleaseIdentifyTest, VersionLineGivesLabelAndFilerosLine) {
  ControllerRecord& record = add_controller("filer1");
  ScriptedController controller(fake());
  // The 6.5 in the second line is there to be ignored: the label must come from the first line.
  controller.set("version", "Quendal Release 7.2.3: Tue Mar 3 2009\nsecond line 6.5\n");
  // Needed for the DEBUG lines checked below.
  settings_to_set().debug = 1;

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(identify_release(test::run_sink(), record, settings()));
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(controller.asked, (std::vector<std::string>{"version"}));
  EXPECT_EQ(record.release_label, "VALDOS7.2.3");
  EXPECT_EQ(out, "FILEROS,\tfiler1,\tVALDOS7.2.3\n");
  EXPECT_THAT(err, HasSubstr("DEBUG: VALDOS on filer1 mapped to VALDOS7.2.3\n"));
  EXPECT_THAT(err, HasSubstr("DEBUG: Enabling stats data collection on: filer1\n"));
  EXPECT_THAT(err, HasSubstr("DEBUG: Enable collection of all stats data on: filer1\n"));
  EXPECT_EQ(record.statit_mode, StatitMode::stutter);
}

// No answer is scripted for the version command, so the text is empty and the number is 0. The run
// goes on all the same, with the bare label, stats off and legacy mode on.
TEST_F(ReleaseIdentifyTest, EmptyVersionOutputIsUnrecognised) {
  ControllerRecord& record = add_controller("filer2");
  ScriptedController controller(fake());

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(identify_release(test::run_sink(), record, settings()));
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(record.release_label, "VALDOS");
  EXPECT_EQ(out, "FILEROS,\tfiler2,\tVALDOS\n");
  EXPECT_EQ(err, kUnknown);
  EXPECT_EQ(record.stats_enabled, 0);
  EXPECT_EQ(record.legacy_mode, 1);
  EXPECT_EQ(record.statit_mode, StatitMode::one_report);  // the bare label cannot stutter
}

// 640 lies in the valid range, so there is no notice, but it is below the first numbered label at
// 650. The statit mode then follows the bare label, just as it does for an unrecognised release.
TEST_F(ReleaseIdentifyTest, ValidReleaseBelowTheTableKeepsTheBareLabelQuietly) {
  ControllerRecord& record = add_controller("filer3");
  ScriptedController controller(fake());
  controller.set("version", "Quendal Release 6.4\n");

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(identify_release(test::run_sink(), record, settings()));
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(out, "FILEROS,\tfiler3,\tVALDOS\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(record.statit_mode, StatitMode::one_report);
}

struct StatitCase {
  const char* label;
  int time;
  int iter_interval;
  int iterations;
  StatitMode mode;
};

// For the old labels the cases fit a limit of 1000 on (time + iter_interval) * iterations. 500 +
// 500 still gives one report, 500 + 501 gives none, and (10 + 5) * 100 = 1500 gives none as well.
// VALDOS7.0.1 keeps stutter at the same 1500, so the limit does not touch other labels. Old labels
// must match exactly: lower case or a trailing blank makes a text count as some other label, and
// that means stutter.
TEST(ReleaseStatit, OnlyTheOldLabelsGiveUpStutterAndLongRunsGiveUpStatit) {
  constexpr StatitMode kStutter = StatitMode::stutter;
  constexpr StatitMode kOne = StatitMode::one_report;
  constexpr StatitMode kNone = StatitMode::none;
  const StatitCase cases[] = {
      {"VALDOS7.0", 10, 5, 100, kNone},  {"VALDOS7.0", 2, 0, 1, kOne},  {"VALDOS", 1000, 0, 1, kOne},
      {"VALDOS", 1001, 0, 1, kNone},     {"VALDOS7.0.2", 500, 500, 1, kOne},
      {"VALDOS7.0.2", 500, 501, 1, kNone}, {"VALDOS7.0.1", 10, 5, 100, kStutter},
      {"VALDOS7.2.3", 2, 0, 1, kStutter}, {"valdos", 2, 0, 1, kStutter},
      {"VALDOS7.0 ", 2, 0, 1, kStutter},
  };
  for (const StatitCase& c : cases) {
    RunSettings run;
    run.time = c.time;
    run.iter_interval = c.iter_interval;
    run.iterations = c.iterations;
    EXPECT_EQ(statit_mode_for(c.label, run), c.mode) << c.label << " " << c.time;
  }
}

// (10 + 5) * 100 = 1500 is over the limit for VALDOS7.0. The quiet setting only keeps the notice
// off standard error; statit is disabled either way.
TEST_F(ReleaseIdentifyTest, LongForcedRunDisablesStatitWithNotice) {
  for (int quiet : {0, 1}) {
    SCOPED_TRACE(quiet);
    ControllerRecord& record = add_controller("filer1");
    settings_to_set().forced_os = "VALDOS7.0";
    settings_to_set().time = 10;
    settings_to_set().iterations = 100;
    settings_to_set().iter_interval = 5;
    settings_to_set().quiet = quiet;

    testing::internal::CaptureStderr();
    EXPECT_FALSE(identify_release(test::run_sink(), record, settings()));
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(record.statit_mode, StatitMode::none);
    EXPECT_EQ(err, quiet ? "" : "Long orvex requested; disabling statit on filer1\n");
    std::string log = error_log();
    std::size_t notices = 0;
    // Counts the matches; ++at moves past the start of the last one, without which find would
    // return the same place for ever.
    for (std::size_t at = 0;
         (at = log.find(" : Long orvex requested; disabling statit on filer1 \r\n", at)) !=
         std::string::npos;
         ++at) {
      ++notices;
    }
    // The log is not emptied between the passes, so it holds one notice after the first pass and
    // two after the second.
    EXPECT_EQ(notices, static_cast<std::size_t>(quiet + 1));  // logged on every run
  }
}

}  // namespace
}  // namespace orvex
