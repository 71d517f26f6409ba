/*
 * Checks the folders and files a run works in: the temp folder named after the process id, the
 * sweep of folders left by ended runs, the folders per target and the typing of collected files
 * into the report. The tests set environment, process id and live ids on the fake platform, then
 * compare the interpreter's lines, the captured streams, the error log and the process state. Most
 * of this uses cmd's lines, compared as text; the fixture near the end has sh carry its lines out.
 * Two tests between them cover time stamps and the choice of iterations that collect
 * configuration.
 */
#include "exec/working_files.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/config_rhythm.h"
#include "core/shell_dialect.h"
#include "core/time_stamps.h"
#include "exec/command_lines.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using ::testing::HasSubstr;
using ::testing::Not;

class WorkingFilesTest : public CoreTest {};

TEST_F(WorkingFilesTest, TempDirectoryIsNamedAfterTmpAndThePid) {
  // On Linux the Windows separators make one file name inside the scratch folder.
  const std::string tmp = scratch_.path() + "/t";
  fake().env["tmp"] = tmp;
  fake().pid = 812;
  // An empty result means the run may go on; a filled one carries the status to end with, as the
  // fatal cases below show.
  EXPECT_FALSE(setup_temp_directory(test::run_sink()));
  EXPECT_EQ(process_state().temp_dir, tmp + "\\orvex\\812\\");
  EXPECT_EQ(process_state().error_log, tmp + "\\orvex\\812\\error.log");
  // The removal comes before the making, so files left by an earlier process with the same id
  // don't mix with this run's. The comparison is exact, down to the blank that ends the first
  // line.
  EXPECT_EQ(fake().interpreted,
            (std::vector<std::string>{"rd /s /q \"" + tmp + "\\orvex\\812\\\" > NUL 2> NUL ",
                                      "md \"" + tmp + "\\orvex\\812\\\" > NUL 2> NUL"}));
}

// Only a run's folder whose process is gone goes, its password first; our
// own, a live id's (another run, or any process that took the id), one kept
// on purpose and any folder not named by an id stay. Said once, and not at
// all when none went.
TEST_F(WorkingFilesTest, TheSweepRemovesOnlyFoldersOfRunsThatAreGone) {
  const std::string tmp = scratch_.path() + "/t";
  const std::string root = tmp + "\\orvex\\";
  fake().env["tmp"] = tmp;
  fake().pid = 812;
  fake().live_pids = {200, 400};
  // 812 is our own id, 200 and 400 are alive, and 100, 300, 500 and 600 are gone. The last four
  // are not ids: a word, zero, a number one past the largest 32-bit value, and digits followed by
  // a letter.
  fake().folders[root] = {"812", "100", "200", "300", "400", "500", "600",
                          "abc", "0", "4294967296", "12a"};
  // 600: gone, but its run kept the folder for reading.
  test::write_file(root + "600\\kept", "");
  // 300 gets no password file on purpose: its folder must go all the same.
  for (const char* id : {"100", "200", "400", "500", "812"}) {
    test::write_file(root + id + "\\plink.pw", "secret");
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(sweep_stale_temp_directories(test::run_sink()), 3);
  const std::string message =
      "Removed 3 temp folder(s) of earlier runs that ended without clean-up in " + root;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), message + "\n");
  EXPECT_THAT(error_log(), HasSubstr(" : " + message + " \r\n"));
  std::vector<std::string> removed;
  // The removals are expected in the order in which the folders were listed.
  for (const char* id : {"100", "300", "500"}) {
    removed.push_back("rd /s /q \"" + root + id + "\\\" > NUL 2> NUL");
  }
  EXPECT_EQ(fake().interpreted, removed);
  // Looks at the real files, apart from the rd lines above, which are compared as text only. The
  // password must be gone by the code's own doing.
  for (const char* id : {"100", "500"}) EXPECT_FALSE(std::filesystem::exists(root + id + "\\plink.pw"));
  for (const char* id : {"200", "400", "812"}) {
    EXPECT_TRUE(std::filesystem::exists(root + id + "\\plink.pw"));
  }

  // A second sweep finds nothing left to remove: it runs no line and prints no message, and the
  // live, kept and oddly named folders are still passed over.
  fake().interpreted.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(sweep_stale_temp_directories(test::run_sink()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fake().interpreted.empty());
}

// tmp is not set here, so temp is used first. Once that is erased too, the system's own temp path
// is taken, and the same orvex and id parts are added to it.
TEST_F(WorkingFilesTest, TmpFallsBackToTempThenToTheSystemPath) {
  fake().pid = 5;
  fake().temp = scratch_.path() + "/sys";
  fake().env["temp"] = scratch_.path() + "/t";
  EXPECT_FALSE(setup_temp_directory(test::run_sink()));
  EXPECT_EQ(process_state().temp_dir, scratch_.path() + "/t\\orvex\\5\\");
  fake().env.erase("temp");
  EXPECT_FALSE(setup_temp_directory(test::run_sink()));
  EXPECT_EQ(process_state().temp_dir, scratch_.path() + "/sys\\orvex\\5\\");
}

TEST_F(WorkingFilesTest, UnwritableTempDirectoryIsFatal) {
  // The parent folder doesn't exist, so no error log can be created below it, whatever the
  // interpreter's md line reports.
  fake().env["tmp"] = "/nonexistent/orvex-test";
  fake().pid = 812;
  process_state().host_name = "HOST1";
  testing::internal::CaptureStderr();
  MaybeEnd end = setup_temp_directory(test::run_sink());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "FATAL: Cannot access temp directory \"/nonexistent/orvex-test\\orvex\\812\\\" "
            "from host: HOST1");
  // An ASSERT, because the next line reads through the result and must not be reached when it is
  // empty.
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 1);
}

TEST_F(WorkingFilesTest, TempPathThatTheInterpreterWouldExpandIsRefusedBeforeAnythingIsMade) {
  // cmd replaces %os% even inside quotes, so the folder it made would differ from the one the
  // program then opens by the unexpanded name.
  fake().env["tmp"] = "C:\\t%os%x";
  fake().pid = 812;
  testing::internal::CaptureStderr();
  MaybeEnd end = setup_temp_directory(test::run_sink());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "FATAL: Cannot access temp directory \"C:\\t%os%x\\orvex\\812\\\" from host: HOST1");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 1);
  // The refusal has to come before the first rd as well, since that line would remove a folder
  // under the expanded name.
  EXPECT_TRUE(fake().interpreted.empty());
}

// The temp folder is set by hand here, so no setup line appears among the expected ones.
TEST_F(WorkingFilesTest, TargetsGetFreshFoldersAndProfilesAreClearedOncePerRun) {
  process_state().temp_dir = "C:\\T\\orvex\\1\\";
  settings_to_set().filer_targets_given = 1;
  settings_to_set().profiles = 1;
  add_controller("c1");
  // Two calls stand for two iterations of one run.
  create_target_directories(test::run_sink());
  create_target_directories(test::run_sink());
  // Six lines come from the first call and five from the second. Host and controller folders are
  // removed and made again each time. The profile folder is cleared in the first call only; the
  // second makes it just if it is missing, so profiles gathered in between stay.
  EXPECT_EQ(fake().interpreted,
            (std::vector<std::string>{
                "rd /s /q \"C:\\T\\orvex\\1\\HOST1\\\" > NUL 2> NUL ",
                "md \"C:\\T\\orvex\\1\\HOST1\\\" > NUL",
                "rd /s /q \"C:\\T\\orvex\\1\\c1\\\" > NUL 2> NUL",
                "md \"C:\\T\\orvex\\1\\c1\\\" > NUL",
                "rd /s /q .\\gmon\\ > NUL 2> NUL",
                "md .\\gmon\\ > NUL",
                "rd /s /q \"C:\\T\\orvex\\1\\HOST1\\\" > NUL 2> NUL ",
                "md \"C:\\T\\orvex\\1\\HOST1\\\" > NUL",
                "rd /s /q \"C:\\T\\orvex\\1\\c1\\\" > NUL 2> NUL",
                "md \"C:\\T\\orvex\\1\\c1\\\" > NUL",
                "if not exist .\\gmon\\ md .\\gmon\\ > NUL"}));
}

TEST_F(WorkingFilesTest, TargetGetsOnlyTheFilesOfItsOwnFolder) {
  // The temp path itself holds a folder named c1, so looking for that name anywhere in the path
  // would match all three files. The c10 folder guards against comparing only the start of the
  // name.
  process_state().temp_dir = "C:\\c1\\orvex\\1\\";
  for (const char* file : {"C:\\c1\\orvex\\1\\c1\\sysstat.out", "C:\\c1\\orvex\\1\\c10\\sysstat.out",
                           "C:\\c1\\orvex\\1\\HOST1\\perf.out"}) {
    add_temp_file(file);
  }
  testing::internal::CaptureStdout();
  EXPECT_FALSE(dump_temp_files(process_state().run_output, "c1"));
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(fake().started.size(), 1u);
  EXPECT_THAT(fake().started[0], HasSubstr("type C:\\c1\\orvex\\1\\c1\\sysstat.out 2>>"));
  EXPECT_THAT(out, HasSubstr("=-=-=-=-=-=  =-=-=-=-=-= type ...\\c1\\sysstat.out\n"));

  // In pretend mode nothing more is started: the count stays at the one command of the run before.
  settings_to_set().pretend = 1;
  EXPECT_FALSE(dump_temp_files(process_state().run_output, "c1"));
  EXPECT_EQ(fake().started.size(), 1u);
}

// Quotes keep a temp path with a blank or & one word in the line that runs;
// the banner, the timing line and the long-command entry show the path as
// it is, so the report reads the same whatever the temp path holds.
TEST_F(WorkingFilesTest, DumpShowsThePathUnquotedAndRunsItQuotedAsNeeded) {
  // quoted tells whether the command line must carry the path in quotes; the report is expected
  // without them in each case.
  struct Case {
    const char* temp_dir;
    bool quoted;
  };
  const Case cases[] = {{"C:\\Temp\\orvex\\7\\", false},
                        {"C:\\Users\\John Smith\\AppData\\Local\\Temp\\orvex\\7\\", true},
                        {"C:\\Documents and Settings\\A&B\\Temp\\orvex\\7\\", true}};
  std::string first_out;
  for (const Case& c : cases) {
    process_state().temp_dir = c.temp_dir;
    // The process state and the fake live through the whole loop, so what the case before left
    // behind is cleared here.
    process_state().temp_files.clear();
    fake().started.clear();
    // The clock starts at 100 and the child takes 61 seconds, which gives the 61 in the timing
    // line and 100 + 61 = 161 as the epoch.
    fake().clock = 100;
    fake().child_script = [](const std::string&) {
      FakePlatform::ChildScript script;
      script.runs_seconds = 61;
      return script;
    };
    // The list of long commands is not cleared between the cases, so the check below counts from
    // its size at this point.
    const std::size_t long_before = process_state().long_commands.size();
    const std::string file = std::string(c.temp_dir) + "c1\\sysstat.out";
    add_temp_file(file);
    testing::internal::CaptureStdout();
    ASSERT_FALSE(dump_temp_files(process_state().run_output, "c1"));
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(fake().started.size(), 1u) << c.temp_dir;
    const std::string run = c.quoted ? "\"" + file + "\"" : file;
    // The error log's path is passed through command_path, as it too stands in the line that runs
    // and may need quotes.
    EXPECT_EQ(fake().started[0], "cmd /C \"type " + run + " 2>>" +
                                     command_path(process_state().error_log) + "\"");
    EXPECT_EQ(out, "=-=-=-=-=-=  =-=-=-=-=-= type ...\\c1\\sysstat.out\n"
                   "\nEXE-TIME of: type " + file + " : 61 seconds\n"
                   "ORVEX_EPOCH: 161\n\n\n");
    ASSERT_EQ(process_state().long_commands.size(), long_before + 1);
    // The entry holds the unquoted path, so the command reads here as it does in the report.
    EXPECT_EQ(process_state().long_commands.all().back().command, "type " + file);
  }
}

// Sixteen controllers with a few interfaces list far more than a hundred.
TEST_F(WorkingFilesTest, TempFileListDropsNoFile) {
  for (int i = 0; i < 300; ++i) add_temp_file("f" + std::to_string(i));
  ASSERT_EQ(process_state().temp_files.all().size(), 300u);
  EXPECT_EQ(process_state().temp_files.all().back(), "f299");
}

// The cases cover the start of the epoch, with its two-digit day and hour, the leap day of 2000, a
// century year that does have one, and the last second of 2099, whose count no longer fits a
// signed 32-bit number.
TEST(GmtStamp, UtcWhateverTheZone) {
  struct Case {
    long long seconds;
    std::string stamp;
  } cases[] = {
      {1237298709, "Tue Mar 17 14:05:09 GMT 2009"},
      {0, "Thu Jan 01 00:00:00 GMT 1970"},
      {951782400, "Tue Feb 29 00:00:00 GMT 2000"},
      {4102444799, "Thu Dec 31 23:59:59 GMT 2099"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_gmt_stamp(c.seconds), c.stamp);
}

// Configuration is collected in the first iteration, in the last, and in the multiples of a step
// that grows with the count. For 20 iterations the step is 3: 1, then 3, 6 and so on to 18, then
// 20 as the last. Up to 5 the step is 1, so no iteration is left out.
TEST(ConfigRhythm, ConfigurationIterations) {
  struct Case {
    int iterations;
    std::vector<int> config;
  } cases[] = {
      {1, {1}},
      {5, {1, 2, 3, 4, 5}},
      {10, {1, 2, 4, 6, 8, 10}},
      {20, {1, 3, 6, 9, 12, 15, 18, 20}},
      {25, {1, 3, 6, 9, 12, 15, 18, 21, 24, 25}},
      {30, {1, 4, 8, 12, 16, 20, 24, 28, 30}},
  };
  for (const Case& c : cases) {
    ConfigRhythm rhythm(c.iterations, false);
    std::vector<int> config;
    bool perf_only = false;
    for (int i = 1; i <= c.iterations; ++i) {
      // The answer is handed back in with the next call, as the flag that was in force before it.
      perf_only = rhythm.perf_only_for(i, perf_only);
      if (!perf_only) config.push_back(i);
    }
    EXPECT_EQ(config, c.config) << c.iterations << " iterations";
  }
  // When the whole run is for performance only, the first and last iterations get no configuration
  // either.
  ConfigRhythm perf(10, true);
  for (int i = 1; i <= 10; ++i) EXPECT_TRUE(perf.perf_only_for(i, true));
}


// A file that its producer did not finish (a full temp folder, a sampler
// ended early) is typed as it is, and named in the error log and among the
// run's losses; a whole one is not.
TEST_F(WorkingFilesTest, DumpNamesTheFilesThatAreNotWhole) {
  // A sampler's file opens and closes with the same Begin line, so one such line alone counts as
  // the opening and the closing is missing. A statit report closes with the End line instead.
  const std::string stamp = "Begin: Mon Jan 04 09:00:00 GMT 2027 \r\n";
  const std::string end_stamp = "End: Mon Jan 04 09:01:00 GMT 2027 \r\n";
  struct Case {
    const char* name;
    FileEnd end;
    std::optional<std::string> content;  // none: the file is not there
    const char* fault;                   // null: whole
  };
  // The check looks at how the text ends. A closing stamp makes a file whole even when it follows
  // a broken row directly, as in "ro" plus stamp. An unchecked file is accepted although it stops
  // in the middle of a key.
  const Case cases[] = {
      {"sampler with both stamps", FileEnd::begin_stamp, stamp + "row 1\r\nrow 2\r\n" + stamp,
       nullptr},
      {"open-ended sampler ended in a row, then closed", FileEnd::begin_stamp,
       stamp + "row 1\r\nro" + stamp, nullptr},
      {"sampler cut in a row", FileEnd::begin_stamp, stamp + "row 1\r\nro",
       "ends in the middle of a line"},
      {"sampler without its closing stamp", FileEnd::begin_stamp, stamp + "row 1\r\n",
       "has no closing stamp"},
      {"sampler of its opening stamp alone", FileEnd::begin_stamp, stamp, "has no closing stamp"},
      {"sampler that never opened", FileEnd::begin_stamp, std::string("row 1\r\n") + stamp,
       "has no opening stamp"},
      {"statit ending in its report's stamp", FileEnd::end_stamp,
       "---- statit --- 1 ----\r\n" + stamp + "report\r\n" + end_stamp, nullptr},
      {"statit cut after its report", FileEnd::end_stamp,
       "---- statit --- 1 ----\r\n" + stamp + "report\r\n", "has no closing stamp"},
      {"empty counter dump", FileEnd::line_end, std::string(), "is empty"},
      {"counter dump cut in a line", FileEnd::line_end, std::string("system:cpu:busy:4\nsys"),
       "ends in the middle of a line"},
      {"whole counter dump", FileEnd::line_end, std::string("system:cpu:busy:4\n"), nullptr},
      {"missing sampler file", FileEnd::begin_stamp, std::nullopt, "is missing"},
      {"export of no known end", FileEnd::unchecked, std::string("REGEDIT4\r\n[HKEY"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    process_state().temp_files.clear();
    test::write_file(process_state().error_log, "");
    const std::string file = process_state().temp_dir + "c1\\x.out";
    // The cases share one file name, so the file of the case before has to go, or the missing one
    // would be found.
    std::remove(file.c_str());
    if (c.content) test::write_file(file, *c.content);
    // The losses add up over the cases, so each compares with the count from before its own dump.
    const std::size_t losses = process_state().tally.losses.items().size();
    add_temp_file(file, c.end);
    fake().started.clear();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dump_temp_files(process_state().run_output, "c1"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fake().started.size(), 1u);  // typed all the same
    const std::vector<std::string> items = process_state().tally.losses.items();
    if (c.fault == nullptr) {
      EXPECT_EQ(items.size(), losses);
      EXPECT_THAT(error_log(), Not(HasSubstr("Data lost")));
    } else {
      ASSERT_EQ(items.size(), losses + 1);
      // A loss is named by target folder and file name, without the temp path, followed by the
      // fault.
      EXPECT_EQ(items.back(), std::string("c1 x.out ") + c.fault);
      EXPECT_THAT(error_log(), HasSubstr(" : ERROR: Data lost: c1 x.out " + std::string(c.fault) +
                                         "; typed into the report as it is \r\n"));
    }
  }
}

// Under sh the same layout, <temp>/orvex/<pid>/, is made and swept by sh's
// own lines, run here for real: the folders are made in a temp path holding
// a blank and a quote, and the sweep removes exactly the gone run's folder.
class ShWorkingFilesTest : public CoreTest {
 protected:
  // The base's setup comes first, since it creates the state that the rest builds on. The dialect
  // and the script are then set before any test code runs a line.
  void SetUp() override {
    CoreTest::SetUp();
    install_dialect(sh_dialect());
    // Lines given to the fake interpreter are passed on to the real sh, so quoting mistakes show
    // up as wrong folders on disk and not only as different text.
    fake().interpreter_script = [this](const std::string& line) {
      // The fake keeps its own list of folders: mirror what sh removed.
      int status = std::system(line.c_str());
      // Drops each name whose folder is gone from the disk, so a later listing by the fake agrees
      // with what sh did.
      for (auto& [parent, names] : fake().folders) {
        std::erase_if(names, [&](const std::string& name) {
          return !std::filesystem::exists(parent + name);
        });
      }
      return status;
    };
  }
  // The dialect is process-wide. Without this, tests that run later in the same process would get
  // sh's lines where they expect cmd's.
  void TearDown() override { install_dialect(cmd_dialect()); }
};

TEST_F(ShWorkingFilesTest, TheTempLayoutIsMadeAndSweptBySh) {
  const std::string tmp = scratch_.path() + "/t x'y";
  const std::string root = tmp + "/orvex/";
  fake().env["tmp"] = tmp;
  fake().pid = 812;
  ASSERT_FALSE(setup_temp_directory(test::run_sink()));
  EXPECT_EQ(process_state().temp_dir, root + "812/");
  EXPECT_TRUE(std::filesystem::exists(root + "812/error.log"));
  // Within single quotes sh has no escape, so a quote in the path closes the string, adds an
  // escaped quote and opens it again: x'y becomes x'\''y.
  const std::string quoted_dir = "'" + scratch_.path() + "/t x'\\''y/orvex/812/'";
  EXPECT_EQ(fake().interpreted,
            (std::vector<std::string>{"rm -rf " + quoted_dir + " > /dev/null 2> /dev/null ",
                                      "mkdir -p " + quoted_dir + " > /dev/null 2> /dev/null"}));

  for (const char* id : {"100", "200"}) {
    std::filesystem::create_directories(root + id);
    test::write_file(root + id + "/plink.pw", "secret");
  }
  fake().live_pids = {200};
  // The sweep takes its folder names from the fake, so the two made on disk above have to be
  // listed here by hand. Of the three, 812 is our own, 200 is alive and only 100 is left to go.
  fake().folders[root] = {"812", "100", "200"};
  fake().interpreted.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(sweep_stale_temp_directories(test::run_sink()), 1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Removed 1 temp folder(s)"));
  EXPECT_FALSE(std::filesystem::exists(root + "100"));
  EXPECT_TRUE(std::filesystem::exists(root + "200/plink.pw"));
  EXPECT_TRUE(std::filesystem::exists(root + "812/error.log"));
}

// sh keeps a % inside its quotes; a line end would be cut from the line.
TEST_F(ShWorkingFilesTest, OnlyALineEndMakesATempPathUnusable) {
  fake().pid = 9;
  // The error log is looked for under the literal %OS%, which shows that the name was neither
  // refused nor changed.
  fake().env["tmp"] = scratch_.path() + "/p%OS%";
  EXPECT_FALSE(setup_temp_directory(test::run_sink()));
  EXPECT_TRUE(std::filesystem::exists(scratch_.path() + "/p%OS%/orvex/9/error.log"));

  // Clears the lines of the successful setup, so the last check speaks of the refused path alone.
  fake().interpreted.clear();
  fake().env["tmp"] = scratch_.path() + "/a\nb";
  testing::internal::CaptureStderr();
  MaybeEnd end = setup_temp_directory(test::run_sink());
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("FATAL: Cannot access temp directory"));
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 1);
  // As with cmd, the refusal comes before any line is run: a line cut at its end could remove or
  // make a folder under a shortened name.
  EXPECT_TRUE(fake().interpreted.empty());
}

}  // namespace
}  // namespace orvex
