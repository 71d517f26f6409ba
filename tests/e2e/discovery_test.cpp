// orvex learning what each controller is from its own answers: release,
// tanvels and their sections, and answers that try to smuggle in commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness.h"
#include "orvex_options.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Takes the list by value and moves it on, so a caller that passes a named vector keeps its own
// copy unchanged.
e2e::RunOptions options(std::vector<std::string> args, const std::string& tmp = "") {
  return e2e::orvex_options(std::move(args), tmp);
}

// version is what the controller answers, while extra_args can override what orvex makes of it:
// the Forced case answers 7.2.3 but must be mapped to VALDOS7.0.
struct ReleaseCase {
  const char* name;
  std::string version;
  std::vector<std::string> extra_args;
  std::string report_part;             // expected in the report ("" = no FILEROS line)
  std::vector<std::string> err_parts;  // expected on standard error
};
void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class ReleaseTest : public ::testing::TestWithParam<ReleaseCase> {};

// Each case runs against its own controller and checks two things: the FILEROS line in the report
// and the traces on standard error. An empty report_part reverses the first check, so the line
// must then be missing.
TEST_P(ReleaseTest, FilerosLineAndTraces) {
  const ReleaseCase& c = GetParam();
  e2e::Workspace ws(std::string("Release_") + c.name);
  ws.controller("c1").set_release(c.version);
  std::vector<std::string> args = {"-f", "c1", "-i", "0", "-F", "-d"};
  args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
  e2e::RunResult r = e2e::run(ws, options(args));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  if (c.report_part.empty()) {
    EXPECT_THAT(r.out, Not(HasSubstr("FILEROS")));
  } else {
    EXPECT_THAT(r.out, HasSubstr(c.report_part));
  }
  // Each part is searched for separately, so their order is not tested. Lines that must follow
  // each other directly belong in one part, as the Unknown case does with its warning and the
  // release text.
  for (const std::string& part : c.err_parts) EXPECT_THAT(r.err, HasSubstr(part));
}

// The line ends in report_part matter: "VALDOS\r\n" matches only the bare name that an unknown
// release gets, whereas without "\r\n" it would also match VALDOS7.2.3. The Codename case holds no
// version number at all and must still map to VALDOS7.2.3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseTest,
    ::testing::Values(
        ReleaseCase{"AllObjects", "Quendal Release 7.2.3: Mon Jan  5 2009", {},
                    "FILEROS,\tc1,\tVALDOS7.2.3\r\n",
                    {"DEBUG: VALDOS on c1 mapped to VALDOS7.2.3\r\n",
                     "DEBUG: Enabling stats data collection on: c1\r\n",
                     "DEBUG: Enable collection of all stats data on: c1\r\n"}},
        ReleaseCase{"Selective", "Quendal Release 7.1.2: Tue Mar  3 2009", {},
                    "FILEROS,\tc1,\tVALDOS7.1.2\r\n",
                    {"DEBUG: Enable selective stats objects (legacy_mode) on: c1\r\n"}},
        ReleaseCase{"Codename", "Quendal marrowind build 12", {}, "FILEROS,\tc1,\tVALDOS7.2.3\r\n",
                    {"DEBUG: VALDOS on c1 mapped to VALDOS7.2.3\r\n"}},
        ReleaseCase{"Unknown", "Quendal Release 9.1: Fri Jan  2 2009", {},
                    "FILEROS,\tc1,\tVALDOS\r\n",
                    {"Unknown version.  Using default command set\r\n"
                     "Quendal Release 9.1: Fri Jan  2 2009"}},
        ReleaseCase{"Forced", "Quendal Release 7.2.3", {"-O", "VALDOS7.0"}, "",
                    {"DEBUG: VALDOS on c1 mapped to VALDOS7.0\r\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Discovery, LongRunDisablesStatitOnOldReleases) {
  e2e::Workspace ws("Discovery_LongRunStatit");
  // No release is set here, because -O on the command line forces the old one.
  ws.controller("c1");
  e2e::RunResult r =
      e2e::run(ws, options({"-f", "c1", "-O", "VALDOS7.0", "-x", "-p", "-F", "-t", "1001"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The notice must reach standard error and the report alike, so losing either copy fails the
  // test.
  EXPECT_THAT(r.err, HasSubstr("Long orvex requested; disabling statit on c1\r\n"));
  EXPECT_THAT(r.out, HasSubstr("Long orvex requested; disabling statit on c1"));  // the error log
}

// Tanvels under their own banners after the controller's END banners. The
// tanvel lists are filled from the licences, which pretend mode never asks
// for, so these runs are real (-c: one pass, no sampling period).
TEST(Discovery, TanvelSectionsFollowTheControllerSections) {
  e2e::Workspace ws("Discovery_TanvelSections");
  ws.controller("c1")
      .set_licences({"nfs", "tanvel"})
      .set_tanvels({{"tv1", "/vol/vol1/tv1"}, {"tv2", "/vol/vol2/tv2"}});
  // Both rounds expect the same sections in the report. The -q option may only silence the
  // progress lines on standard error.
  for (bool quiet : {false, true}) {
    std::vector<std::string> args = {"-f", "c1", "-c", "-F"};
    if (quiet) args.push_back("-q");
    e2e::RunResult r = e2e::run(ws, options(args));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // One string spans the controller's END banner and the first tanvel's BEGIN banner, so nothing
    // may come between them. The rdfile path also shows that tv1 was given its own root,
    // /vol/vol1/tv1.
    EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= END PRESTATS =-=-=-=-=-= c1\r\n"
                                 "=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= c1:[TL]:tv1\r\n"
                                 "=-=-=-=-=-= CONFIG c1:[TL]:tv1 PRESTATS =-=-=-=-=-= "
                                 "rdfile /vol/vol1/tv1/etc/exports\r\n"));
    EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= c1:[TL]:tv2\r\n"
                                 "=-=-=-=-=-= CONFIG c1:[TL]:tv2 PRESTATS =-=-=-=-=-= "
                                 "rdfile /vol/vol2/tv2/etc/exports\r\n"));
    EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= CONFIG c1:[TL]:tv2 PRESTATS =-=-=-=-=-= "
                                 "tanvel run tv2 qtree status\r\n"));
    EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= END PRESTATS =-=-=-=-=-= c1:[TL]:tv2\r\n"));
    // The same order must hold again in the second phase, with the tanvels after the controller's
    // own POSTSTATS sections.
    EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= c1\r\n"
                                 "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c1:[TL]:tv1\r\n"));
    if (quiet) {
      EXPECT_THAT(r.err, Not(HasSubstr("Tanvel: ")));
    } else {
      EXPECT_THAT(r.err, HasSubstr("Tanvel: tv1\r\n"));
    }
  }
}

// Names from the controller go into command lines the interpreter reads: a
// double quote would end the quoted remote command, the rest would run here.
TEST(Discovery, HostileNamesAreNotRecorded) {
  e2e::Workspace ws("Discovery_HostileNames");
  // Each kind of name gets a hostile entry beside a harmless one: tv2, vol2 and vif1 must survive
  // the filtering. The hostile tanvel carries a quote in its name and another in its path, and tvx
  // is well formed but has no usable path.
  ws.controller("c1")
      .set_release("Quendal Release 7.1.2: Tue Mar  3 2009")  // rebuilds the volume list
      .set_licences({"nfs", "tanvel", "fennmark"})
      .set_answer("tanvel status",
                  "tanvel0                          running\n"
                  "tv1\"&echo INJECTED>pwned1.txt&\"  running\n"
                  "tvx                              running\n"
                  "tv2                              running\n")
      .set_answer("tanvel status -r",
                  "tanvel0                          running\n"
                  "   Path: / [/etc]\n"
                  "tv1\"&echo INJECTED>pwned1.txt&\"  running\n"
                  "   Path: /vol/x\"|echo INJECTED>pwned2.txt [/etc]\n"
                  "tvx                              running\n"
                  "   Path: unknown\n"
                  "tv2                              running\n"
                  "   Path: /vol/vol2/tv2 [/etc]\n")
      .set_volumes({{"vol1\"&echo INJECTED>pwned3.txt&\"", false}, {"vol2", false}})
      .set_vifs({"e0a\">pwned4.txt", "vif1"});
  e2e::RunResult r = e2e::run(ws, options({"-f", "c1", "-F", "-t", "0", "-I"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The file number tells which name got through: 1 the tanvel name, 2 the tanvel path, 3 the
  // volume and 4 the network interface. A redirection run by the local interpreter would leave
  // that file in the workspace.
  for (const char* file : {"pwned1.txt", "pwned2.txt", "pwned3.txt", "pwned4.txt"}) {
    EXPECT_FALSE(ws.exists(file)) << file;
  }
  // Even as plain text the rejected names must not show up in the report. The interface name lacks
  // this word, so only the file check above covers it.
  EXPECT_THAT(r.out, Not(HasSubstr("INJECTED")));
  // The tanvel without a path is left out; tv2 keeps its own path.
  EXPECT_THAT(r.out, Not(HasSubstr("c1:[TL]:tvx")));
  // Dropping the entries ahead of tv2 must not shift the pairing of names and paths, or tv2 would
  // be read from another tanvel's root.
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= c1:[TL]:tv2\r\n"
                               "=-=-=-=-=-= CONFIG c1:[TL]:tv2 PRESTATS =-=-=-=-=-= "
                               "rdfile /vol/vol2/tv2/etc/exports\r\n"));
  // Shows that only the bad volume was dropped. If the whole list had been discarded, the checks
  // for missing files would pass without proving anything about volumes.
  EXPECT_THAT(r.out, HasSubstr("=-=-=-=-=-= PERF c1 PRESTATS =-=-=-=-=-= qtree stats vol2\r\n"));
}

}  // namespace
