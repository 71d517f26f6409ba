/*
 * Checks how a controller's tanvels are found from two status listings. tanvel_names_from_status
 * reads names from the short listing, pair_tanvel_paths matches them with the Path lines of the
 * long one and drops names that got none, and discover_tanvels asks for both listings and stores
 * the result in the controller's record. The first two are tested on plain lines, the last with
 * replies from a scripted controller. The rule to keep is that names and paths have equal length
 * and belong together index by index.
 */
#include "discovery/tanvels.h"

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
using ::testing::IsEmpty;

// The lines keep their line ends, as the parser has to cope with them itself.
struct NamesCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> names;
};
void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.name; }

class TanvelNamesTest : public ::testing::TestWithParam<NamesCase> {};

// A blank ends the word but a tab does not: "tv\tstate" yields nothing, not tv.
TEST_P(TanvelNamesTest, TakesTheFirstWordOfEachLine) {
  EXPECT_EQ(tanvel_names_from_status(GetParam().lines), GetParam().names);
}

// Two kinds of unwanted line differ in effect. A licence message ends the reading, so tv1 before
// it is kept and tv2 after it is lost. The default tanvel0, a blank line or a name with characters
// such as & or ; is passed over and the reading goes on, which is how tv3 is still found. Names
// end up in command lines, where such characters have a meaning of their own.
INSTANTIATE_TEST_SUITE_P(
    TanvelStatus, TanvelNamesTest,
    ::testing::Values(
        NamesCase{"DefaultSkipped",
                  {"tanvel0 running\n", "tanvel1 running\n", "tanvel2 stopped\n"},
                  {"tanvel1", "tanvel2"}},
        NamesCase{"NotLicensedEndsTheList",
                  {"tv1 running\n", "tanvel: not licensed\n", "tv2 running\n"},
                  {"tv1"}},
        NamesCase{"ZentharyLicenceEndsTheList",
                  {"tanvel: requires zenthary license\n", "tv1 running\n"},
                  {}},
        NamesCase{"LeadingSpacesAndLineEnds",
                  {"   tv1   running\r\n", "tv2\n", "\n", "   \n"},
                  {"tv1", "tv2"}},
        NamesCase{"UnsafeNamesSkipped",
                  {"tv&calc running\n", "tv\"q running\n", "tv%x% running\n", "tv;x running\n",
                   "tv\tstate\n", "tv3 running\n"},
                  {"tv3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Of 150 names the first 100 stay; the last one kept is checked so that a list holding the wrong
// end would fail too.
TEST(TanvelNamesLimit, ListStopsAtItsLimit) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 150; ++i) lines.push_back(format("tv%d running\n", i));
  std::vector<std::string> names = tanvel_names_from_status(lines);
  ASSERT_EQ(names.size(), limits::kTanvels);
  EXPECT_EQ(names.back(), "tv100");
}

// kept and paths are the expected result and run in parallel: paths[i] belongs to kept[i]. names
// is the input and may be longer than both.
struct PairCase {
  const char* name;
  std::vector<std::string> names;
  std::vector<std::string> lines;
  std::vector<std::string> kept;
  std::vector<std::string> paths;
};
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class TanvelPathsTest : public ::testing::TestWithParam<PairCase> {};

// Names are compared as well as paths, because a name without a path has to leave the list;
// otherwise the paths after it would move to the wrong tanvel.
TEST_P(TanvelPathsTest, PairsEachTanvelWithThePathOfItsOwnBlock) {
  TanvelPaths found = pair_tanvel_paths(GetParam().names, GetParam().lines);
  EXPECT_EQ(found.names, GetParam().kept);
  EXPECT_EQ(found.paths, GetParam().paths);
}

// A tanvel's own line opens its block, and a Path line counts for the open block only. A name met
// inside an indented line, as an ipspace, an address or part of a path, opens nothing. Within a
// block the first usable path is taken: /vol/x|y is refused, /vol/x lacks the bracketed part,
// /vol/a is taken and /vol/b comes too late. The result follows the order of the names, not that
// of the blocks.
INSTANTIATE_TEST_SUITE_P(
    TanvelStatusR, TanvelPathsTest,
    ::testing::Values(
        PairCase{"InOrder",
                 {"tanvel1", "tanvel2"},
                 {"tanvel0 running\n", "   Path: / [/etc]\n", "tanvel1 running\n",
                  "   ipspace: default\n", "   Path: /vol/tv1 [/etc]\n", "tanvel2 running\n",
                  "   Path: /vol/tv2 [/etc]\n"},
                 {"tanvel1", "tanvel2"},
                 {"/vol/tv1", "/vol/tv2"}},
        PairCase{"MissingPathInTheMiddle",
                 {"tv1", "tv2", "tv3"},
                 {"tv1 running\n", "   Path: /vol/a [/etc]\n", "tv2 running\n",
                  "   ipspace: default\n", "tv3 running\n", "   Path: /vol/c [/vol/c/etc]\n"},
                 {"tv1", "tv3"},
                 {"/vol/a", "/vol/c"}},
        PairCase{"DefaultBlockBelongsToNoOne",
                 {"tv1"},
                 {"tv1 running\n", "tanvel0 running\n", "   Path: / [/etc]\n"},
                 {},
                 {}},
        PairCase{"LinesBeforeTheFirstTanvelSkipped",
                 {"tv1"},
                 {"   Path: /stray [/etc]\n", "tv1 running\n", "   Path: /vol/a [/etc]\n"},
                 {"tv1"},
                 {"/vol/a"}},
        PairCase{"FirstUsablePathOfTheBlockWins",
                 {"tv1"},
                 {"tv1 running\n", "   Path: /vol/x|y [/etc]\n", "   Path: /vol/x\n",
                  "   Path: /vol/a [/etc]\n", "   Path: /vol/b [/etc]\n"},
                 {"tv1"},
                 {"/vol/a"}},
        PairCase{"PathWordNeeded",
                 {"tv1"},
                 {"tv1 running\n", "   Path:/x [/etc]\n", "   MyPath: /x [/etc]\n", "   Path:\n"},
                 {},
                 {}},
        PairCase{"NameInsideAPathDoesNotOpenABlock",
                 {"tv1", "tv2"},
                 {"tv1 running\n", "   Path: /vol/tv2 [/etc]\n", "tv2 running\n",
                  "   Path: /vol/b [/etc]\n"},
                 {"tv1", "tv2"},
                 {"/vol/tv2", "/vol/b"}},
        // An unsafe tanvel's own line still ends the block before it.
        PairCase{"UnsafeNameClosesTheBlockBefore",
                 {"tv1", "tv&2", "tv3"},
                 {"tv1 running\n", "   ipspace: default\n", "tv&2 running\n",
                  "   Path: /vol/tv2 [/etc]\n", "tv3 running\n", "   Path: /vol/c [/etc]\n"},
                 {"tv3"},
                 {"/vol/c"}},
        // An ipspace named after another tanvel opens no block: acme keeps its
        // own path and acme2 is not robbed of its.
        PairCase{"IpspaceNamingAnotherTanvel",
                 {"acme2", "acme"},
                 {"tanvel0 running\n", "   Path: / [/etc]\n", "acme2  running\n",
                  "   ipspace: acme\n", "   IP address: 10.1.1.2\n",
                  "   Path: /vol/vol2/acme2 [/etc]\n", "acme  running\n",
                  "   ipspace: default\n", "   Path: /vol/vol1/acme [/etc]\n"},
                 {"acme2", "acme"},
                 {"/vol/vol2/acme2", "/vol/vol1/acme"}},
        PairCase{"IpLineNamingAnotherTanvel",
                 {"tv1", "tv2"},
                 {"tv2 running\n", "   IP address: tv1 (10.0.0.9)\n", "   Path: /vol/b [/etc]\n",
                  "tv1 running\n", "   Path: /vol/a [/etc]\n"},
                 {"tv1", "tv2"},
                 {"/vol/a", "/vol/b"}},
        PairCase{"BlocksInAnotherOrderThanTheNames",
                 {"tv1", "tv2", "tv3"},
                 {"tv3 running\n", "   Path: /vol/c [/etc]\n", "tv1 running\n",
                  "   Path: /vol/a [/etc]\n", "tv2 running\n", "   Path: /vol/b [/etc]\n"},
                 {"tv1", "tv2", "tv3"},
                 {"/vol/a", "/vol/b", "/vol/c"}},
        PairCase{"BlockWithoutPathShiftsNoOtherPath",
                 {"tv1", "tv2", "tv3"},
                 {"tv1 running\n", "   Path: /vol/a [/etc]\n", "tv2 running\n",
                  "   ipspace: tv3\n", "tv3 running\n", "   Path: /vol/c [/etc]\n"},
                 {"tv1", "tv3"},
                 {"/vol/a", "/vol/c"}},
        PairCase{"CarriageReturns",
                 {"tv1"},
                 {"tv1 running\r\n", "   Path: /vol/a\rb [/etc]\r\n", "   Path: /vol/b [/etc]\r\n"},
                 {"tv1"},
                 {"/vol/b"}}),
    [](const auto& info) { return std::string(info.param.name); });

class TanvelDiscoverTest : public CoreTest {
 protected:
  // Handed the fake platform of the base class, which exists by then because base members are
  // built before those of the derived class.
  ScriptedController controller_{fake()};
};

// The short listing gives three names, and the long one has no Path line for tv2. So tv2 leaves
// the names as well, and index 1 holds tv3 with /vol/v3.
TEST_F(TanvelDiscoverTest, FillsNamesAndPathsOfEqualSize) {
  ControllerRecord& record = add_controller("filer1");
  // A leftover from an earlier discovery: it must be replaced, not added to.
  record.tanvel_names = {"old"};
  controller_.set("tanvel status", "tanvel0 running\ntv1 running\ntv2 running\ntv3 running\n");
  controller_.set("tanvel status -r",
                  "tanvel0 running\n Path: / [/etc]\ntv1 running\n Path: /vol/v1 [/etc]\n"
                  "tv2 running\ntv3 running\n Path: /vol/v3 [/etc]\n");
  // The DEBUG lines checked below depend on this setting.
  settings_to_set().debug = 1;

  testing::internal::CaptureStderr();
  EXPECT_FALSE(discover_tanvels(test::run_sink(), record));
  std::string err = testing::internal::GetCapturedStderr();

  // The order matters: the names of the first reply are what the second reply is matched against.
  EXPECT_THAT(controller_.asked, ElementsAre("tanvel status", "tanvel status -r"));
  EXPECT_THAT(record.tanvel_names, ElementsAre("tv1", "tv3"));
  EXPECT_THAT(record.tanvel_paths, ElementsAre("/vol/v1", "/vol/v3"));
  EXPECT_EQ(record.tanvel_count(), 2);
  EXPECT_THAT(err, HasSubstr("DEBUG: Locating tanvels\nDEBUG: TANVEL: tv1\n"));
  EXPECT_THAT(err, HasSubstr("DEBUG: TANVEL PATH: /vol/v3\n"));
}

// tv1 has no path; the path after the unsafe tanvel's line is not its.
TEST_F(TanvelDiscoverTest, UnsafeTanvelsLineEndsTheBlockBeforeIt) {
  ControllerRecord& record = add_controller("filer1");
  // The short listing drops tv&2 as a name, so the pairing is not told of it. Its line has to end
  // tv1's block all the same, or tv1 would be given /vol/v2.
  controller_.set("tanvel status", "tanvel0 running\ntv1 running\ntv&2 running\n");
  controller_.set("tanvel status -r",
                  "tv1 running\n ipspace: default\ntv&2 running\n Path: /vol/v2 [/etc]\n");
  EXPECT_FALSE(discover_tanvels(test::run_sink(), record));
  EXPECT_THAT(record.tanvel_names, IsEmpty());
  EXPECT_THAT(record.tanvel_paths, IsEmpty());
}

// Both old lists must be emptied even though the pairing step is not reached, or the record would
// go on showing tanvels that are no longer there.
TEST_F(TanvelDiscoverTest, NotLicensedMeansNoTanvelsAndNoSecondCommand) {
  ControllerRecord& record = add_controller("filer1");
  record.tanvel_names = {"old"};
  record.tanvel_paths = {"/old"};
  controller_.set("tanvel status", "tanvel: not licensed\n");
  settings_to_set().debug = 1;

  testing::internal::CaptureStderr();
  EXPECT_FALSE(discover_tanvels(test::run_sink(), record));
  std::string err = testing::internal::GetCapturedStderr();

  // With no names to match, the long listing is not asked for.
  EXPECT_THAT(controller_.asked, ElementsAre("tanvel status"));
  EXPECT_THAT(record.tanvel_names, IsEmpty());
  EXPECT_THAT(record.tanvel_paths, IsEmpty());
  EXPECT_THAT(err, HasSubstr("DEBUG: No tanvel detected on filer1\n"));
}

}  // namespace
}  // namespace orvex
