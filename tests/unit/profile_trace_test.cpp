// Profiles and kernel trace: the command lines byte for byte, the names of
// their files, the arithmetic, and what the bodies and collection steps run
// against a scripted listing on the fake platform.
#include "background/profile_trace.h"

#include <algorithm>
#include <map>

#include "background/listing_names.h"
#include "background/samplers.h"
#include "platform/fake/fake_threads.h"
#include "support/background_support.h"

namespace orvex {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives the line builders a record with fixed text in each part. PRIV and SUFFIX show in the
// expected lines where the two priv_ fields go. The blank that ends remote_prefix separates the
// login from the opening quote of the remote command.
ControllerRecord record() {
  ControllerRecord c;
  c.name = "c1";
  c.remote_prefix = "rsh.exe c1 -l root -n ";
  c.priv_prefix = "PRIV";
  c.priv_suffix = "SUFFIX";
  return c;
}

// The lines are compared whole because blanks, quotes and redirections all change what the command
// does. Profile lines append stdout to the info file with >>, trace lines append only stderr with
// 2>>, and the copy lines write stdout to a new file with a single >. profile_remove_command gives
// just the remote command, without login or redirection.
TEST(ProfileTraceLines, EveryFormByteForByte) {
  const ControllerRecord c = record();
  const std::string info = "C:\\t\\c1\\sktrace_info.txt";
  const std::string spaced = "C:\\a b\\info.txt";
  struct Case {
    std::string built, expected;
  };
  const Case cases[] = {
      {profile_start_line(c, "kahuna", info),
       "rsh.exe c1 -l root -n \"PRIV prof reset ; prof on kahuna SUFFIX\">> " + info},
      // flat: the empty domain, two blanks before the suffix.
      {profile_start_line(c, "", info),
       "rsh.exe c1 -l root -n \"PRIV prof reset ; prof on  SUFFIX\">> " + info},
      {profile_dump_line(c, info),
       "rsh.exe c1 -l root -n \"PRIV prof off ; prof dump  SUFFIX\">> " + info},
      {profile_copy_line(c, "gmon.out", ".\\gmon\\c1_1092171459_2_gmon.out"),
       "rsh.exe c1 -l root -n \"PRIV rdfile /gmon.out SUFFIX\" > .\\gmon\\c1_1092171459_2_gmon.out"},
      {profile_remove_command("gmon.out"), "rm /gmon.out"},
      {trace_start_line(c, "40m", info),
       "rsh.exe c1 -l root -n \"PRIV trace start -b 40m SUFFIX\" 2>> " + info},
      {trace_enable_line(c, "SK 7 ZARN 4", info),
       "rsh.exe c1 -l root -n \"PRIV trace enable SK 7 ZARN 4 SUFFIX\" 2>> " + info},
      {trace_disable_line(c, "SK", info),
       "rsh.exe c1 -l root -n \"PRIV trace disable SK SUFFIX\" 2>> " + info},
      {trace_dump_line(c, info),
       "rsh.exe c1 -l root -n \"PRIV trace dump /etc/log/sktrace_orvex SUFFIX\" 2>> " + info},
      {trace_stop_line(c, info), "rsh.exe c1 -l root -n \"PRIV trace stop SUFFIX\" 2>> " + info},
      {trace_file_copy_line(c, "sktrace_orvex", ".\\c1_ITR_1_x_sktrace\\c1_1_sktrace_orvex"),
       "rsh.exe c1 -l root -n \"PRIV rdfile /etc/log/sktrace_orvex SUFFIX\" > "
       ".\\c1_ITR_1_x_sktrace\\c1_1_sktrace_orvex"},
      // A host path with a blank is quoted.
      {trace_stop_line(c, spaced),
       "rsh.exe c1 -l root -n \"PRIV trace stop SUFFIX\" 2>> \"" + spaced + "\""},
  };
  // EXPECT_EQ does not stop the loop, so one run shows every form that differs.
  for (const Case& k : cases) EXPECT_EQ(k.built, k.expected);
}

// The first two arguments count as in struct tm: 109 is the year 2009 and 2 is March. The fields
// cannot be split out of a tag again, because 126, 11, 1 and 126, 1, 11 both begin with 126111.
TEST(ProfileTraceNames, TimeTagFileNamesAndArithmetic) {
  // 17 March 2009, 14:05:09: the numbers run together without leading zeros.
  EXPECT_EQ(local_time_tag(109, 2, 17, 14, 5, 9), "1092171459");
  EXPECT_EQ(local_time_tag(126, 11, 1, 0, 0, 0), "126111000");
  const ControllerRecord c = record();
  EXPECT_EQ(profile_info_file(c, 3), ".\\gmon\\c1_3_profile_info.txt");
  EXPECT_EQ(profile_copy_file(c, "T", 3, "gmon.out"), ".\\gmon\\c1_T_3_gmon.out");
  EXPECT_EQ(trace_directory(c, 2, "T"), ".\\c1_ITR_2_T_sktrace\\");
  EXPECT_EQ(trace_copy_file(".\\d\\", c, 2, "sktrace_orvex"), ".\\d\\c1_2_sktrace_orvex");
  // Default period over two domains; a share of five seconds or less still
  // profiles for a second.
  EXPECT_EQ(profile_seconds(118, 2), 54);
  // The share is 10 / 2 = 5, less 5 leaves 0, and that is raised to 1.
  EXPECT_EQ(profile_seconds(10, 2), 1);
  // Here 12 / 2 = 6 less 5 gives 1 without being raised, so both sides of the lower limit are
  // covered.
  EXPECT_EQ(profile_seconds(12, 2), 1);
  EXPECT_EQ(profile_seconds(58, 1), 53);
  // Keeps the module names and drops the number behind each, since trace disable takes a name
  // alone. A name without a number is kept as well.
  EXPECT_THAT(trace_modules("SK 7 ZARN 4"), ElementsAre("SK", "ZARN"));
  EXPECT_THAT(trace_modules("DISK"), ElementsAre("DISK"));
}

// A listed name that becomes a host file must be safe as one; a name that
// only goes into a controller command must only leave that line unchanged.
TEST(ListingNames, EachUseAppliesItsOwnRule) {
  struct Case {
    const char* name;
    bool host_file;
    bool controller_argument;
  };
  const Case cases[] = {
      {"gmon.out", true, true},  {"gmon.kahuna.out", true, true}, {"sktrace_orvex", true, true},
      {"messages.0", true, true}, {"a-b_c", true, true},
      // Fine on the controller, wrong as a Windows file name.
      {"a..b", false, true}, {"x..y", false, true}, {"gmon.", false, true}, {"trail.", false, true},
      {"CON", false, true}, {"con", false, true}, {"nul.gmon", false, true}, {"com1", false, true},
      {"LPT9.txt", false, true}, {"COM\xb9", false, true}, {"lpt\xb2.out", false, true},
      {"a\\b", false, true}, {"a/b", false, true}, {"c:gmon", false, true}, {"a*b", false, true},
      {"a?b", false, true},
      // Would change the command line on its way to the controller.
      {"", false, false}, {"gmon out", false, false}, {"gmon&calc", false, false},
      {"x|y", false, false}, {"a<b", false, false}, {"a>b", false, false}, {"a^b", false, false},
      {"a%PATH%", false, false}, {"p%path%q", false, false}, {"a;b", false, false},
      {"a\"b", false, false}, {"gmon\tx", false, false}, {"gmon\x01", false, false},
      {"log\r", false, false}, {"log\nreboot", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_listing_name(c.name), c.host_file) << c.name;
    EXPECT_EQ(fits_use(c.name, ListedNameUse::host_file), c.host_file) << c.name;
    EXPECT_EQ(fits_use(c.name, ListedNameUse::controller_argument), c.controller_argument)
        << c.name;
  }
  // "." and ".." are dropped before any rule; as files they are refused.
  EXPECT_FALSE(is_listing_name("."));
  EXPECT_FALSE(is_listing_name(".."));
}

// A controller whose "ls DIR" answers come from a table; every other line
// answers nothing.
class ProfileTraceTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The table is read when a listing is asked for, so a test can fill it after SetUp. A
    // directory with no entry gives an empty string, because operator[] adds one.
    test::answer_listings(fake(), [this](const std::string& dir) { return listings[dir]; });
  }
  // Returns copies of the matching events in the order they happened, so tests can check order by
  // index. The cast is there because fake() cannot be called on a const fixture.
  std::vector<std::string> lines_with(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& e : const_cast<ProfileTraceTest*>(this)->fake().events) {
      if (e.find(text) != std::string::npos) found.push_back(e);
    }
    return found;
  }
  // Keyed by the directory just as it follows ls in the command, such as / or /etc/log.
  std::map<std::string, std::string> listings;
};

TEST_F(ProfileTraceTest, ProfileWorkerWarnsPerDomainButFlatOnSingleProcessor) {
  RunSettings& run = test::settings_after({"-f", "c1", "-t", "1", "-P", "flat,kahuna,wafl"});
  ControllerRecord& c = add_controller("c1");
  // One processor is what brings on the warnings. They are given for each named domain, while
  // flat, which has no domain, gets none.
  c.processors = 1;
  auto worker = test::worker_for(&c, profile_info_file(c, 1));
  testing::internal::CaptureStderr();
  run_profile_worker(*worker);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, Not(HasSubstr("\"flat\"")));
  EXPECT_THAT(err, HasSubstr("Warning: Collecting \"kahuna\" profile on single processor filer.\n"));
  EXPECT_THAT(err, HasSubstr("Warning: Collecting \"wafl\" profile on single processor filer.\n"));
  // The first and last match are the same, so the warning for kahuna is given once although its
  // profile is also started and dumped.
  EXPECT_EQ(err.find("kahuna"), err.rfind("kahuna"));
  std::vector<std::string> starts = lines_with("prof reset ; prof on");
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_THAT(starts[0], HasSubstr("prof on  \">> "));  // flat: no domain
  EXPECT_THAT(starts[1], HasSubstr("prof on kahuna "));
  // Each domain is started and dumped in turn, so three starts need three dumps.
  EXPECT_EQ(lines_with("prof off ; prof dump").size(), 3u);
  // 50 seconds over three domains: 16 - 5 each.
  EXPECT_EQ(std::count(fake().sleeps.begin(), fake().sleeps.end(), 11000ul), 3);
  // The worker leaves the list of domains as it was; later iterations and the collection step use
  // the same settings.
  EXPECT_EQ(run.profile_domains.size(), 3u);
}

TEST_F(ProfileTraceTest, ProfileWorkerOnManyProcessorsIsQuietAndQuietSilencesTheWarning) {
  test::settings_after({"-f", "c1", "-t", "1", "-P", "kahuna", "-q"});
  ControllerRecord& c = add_controller("c1");
  // With one processor and a named domain the warning would be due, so the empty stderr comes from
  // -q.
  c.processors = 1;
  auto worker = test::worker_for(&c, profile_info_file(c, 1));
  testing::internal::CaptureStderr();
  run_profile_worker(*worker);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ProfileTraceTest, CollectionStopsTheProfilerCopiesLastFirstAndSkipsHostileNames) {
  RunSettings& run = test::settings_after({"-f", "c1", "-t", "1", "-P", "flat"});
  ControllerRecord& c = add_controller("c1");
  process_state().current_iteration = 2;
  listings["/"] =
      ".  directory\n..  directory\ngmon.out  file 10\netc  directory\n"
      "gmon.kahuna.out  file 5\ngmon&calc.exe  file 1\nCON.gmon  file 1\n"
      "..\\..\\gmon  file 1\ngmon%PATH%  file 1\n";
  testing::internal::CaptureStderr();
  ASSERT_FALSE(collect_profiles(test::run_sink(), c, run));
  std::string err = testing::internal::GetCapturedStderr();
  const std::vector<std::string>& events = fake().events;
  auto off = std::find_if(events.begin(), events.end(), [](const std::string& e) {
    return e.find("\" prof off \" > NUL 2> NUL") != std::string::npos;
  });
  auto listing = std::find_if(events.begin(), events.end(),
                              [](const std::string& e) { return e.find(" ls / ") != std::string::npos; });
  ASSERT_NE(off, events.end());
  EXPECT_LT(off - events.begin(), listing - events.begin());
  std::vector<std::string> copies = lines_with("rdfile /");
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_THAT(copies[0], HasSubstr("rdfile /gmon.kahuna.out \" > .\\gmon\\c1_"));
  EXPECT_THAT(copies[0], HasSubstr("_2_gmon.kahuna.out"));
  EXPECT_THAT(copies[1], HasSubstr("rdfile /gmon.out "));
  std::vector<std::string> removals = lines_with("rm /");
  ASSERT_EQ(removals.size(), 2u);
  EXPECT_THAT(removals[0], HasSubstr("rm /gmon.kahuna.out"));
  for (const std::string& e : events) {
    EXPECT_THAT(e, Not(HasSubstr("calc")));
    EXPECT_THAT(e, Not(HasSubstr("CON.gmon")));
    EXPECT_THAT(e, Not(HasSubstr("PATH")));
    EXPECT_THAT(e, Not(HasSubstr("..\\")));
  }
  EXPECT_THAT(error_log(), HasSubstr("gmon&calc.exe"));
  EXPECT_THAT(error_log(), HasSubstr("CON.gmon"));
  EXPECT_THAT(err, HasSubstr("Reading profile data file: gmon.kahuna.out...Done!\n"));
}

TEST_F(ProfileTraceTest, TraceWorkerDisablesExactlyTheModulesAndCapturesDisks) {
  RunSettings& run = test::settings_after({"-f", "c1", "-t", "1"});
  run.sktrace = 1;
  run.sktrace_points = "SK 7 ZARN 4";
  run.disk_mapping = 1;
  ControllerRecord& c = add_controller("c1");
  auto worker = test::worker_for(&c, trace_info_file(c));
  run_trace_worker(*worker);
  std::vector<std::string> disables = lines_with("trace disable");
  // The points string has two names with a number each. It gives two disable commands, and the
  // numbers 7 and 4 appear in neither.
  ASSERT_EQ(disables.size(), 2u);
  EXPECT_THAT(disables[0], HasSubstr("trace disable SK \" 2>> "));
  EXPECT_THAT(disables[1], HasSubstr("trace disable ZARN \" 2>> "));
  // With disk_mapping set, the disk layout is captured once by each of two commands, both writing
  // to a new file.
  EXPECT_EQ(lines_with("sysconfig -r \" > ").size(), 1u);
  EXPECT_EQ(lines_with("disk_list \" > ").size(), 1u);
  // 50 seconds is not over a minute: 45 seconds of trace, then 5 after the dump.
  EXPECT_THAT(fake().sleeps, testing::IsSupersetOf({45000ul, 5000ul}));
}

// A profile's or a trace's step whose client something else ended loses
// that capture, and is named as a sampler's command is.
TEST_F(ProfileTraceTest, AStepWhoseClientWasEndedIsNamedAsDataLost) {
  RunSettings& run = test::settings_after({"-f", "c1", "-t", "1", "-P", "kahuna"});
  run.sktrace = 1;
  run.sktrace_points = "SK 7";
  ControllerRecord& c = add_controller("c1");
  fake().interpreter_script = [](const std::string& line) {
    const bool dump = line.find("prof dump") != std::string::npos ||
                      line.find("trace dump") != std::string::npos;
    return dump ? 1 : 0;
  };
  run_profile_worker(*test::worker_for(&c, profile_info_file(c, 1)));
  run_trace_worker(*test::worker_for(&c, trace_info_file(c)));
  EXPECT_THAT(process_state().tally.losses.items(),
              ElementsAre("sampler 'prof off ; prof dump' on c1 ended before its period",
                          "sampler 'trace dump /etc/log/sktrace_orvex' on c1 ended before its period"));
}

TEST_F(ProfileTraceTest, TraceCollectionWithoutTraceFilesStillMakesTheFolderAndListsInOrder) {
  RunSettings& run = test::settings_after({"-f", "c1", "-t", "1"});
  run.sktrace = 1;
  run.disk_mapping = 1;
  ControllerRecord& c = add_controller("c1");
  process_state().current_iteration = 1;
  listings["/etc/log"] = ".  directory\n..  directory\nmessages  file 4\n";
  testing::internal::CaptureStderr();
  ASSERT_FALSE(collect_trace(test::run_sink(), c, run));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines_with("md \".\\c1_ITR_1_").size(), 1u);
  EXPECT_EQ(lines_with("trace stop").size(), 1u);
  EXPECT_TRUE(lines_with("rdfile").empty());
  EXPECT_EQ(lines_with("copy /Y").size(), 3u);
  EXPECT_THAT(process_state().temp_files.all(),
              ElementsAre(trace_sysconfig_file(c), trace_disk_list_file(c), trace_info_file(c)));
  EXPECT_THAT(err, HasSubstr("skrace data for iteration 1 successfully saved in '.\\c1_ITR_1_"));
}

// A controller that stops answering at one command of a collection step:
// that command is ended at its limit, logged, and the step goes on.
struct CollectionHangCase {
  const char* name;
  bool profiles;          // collect_profiles, else collect_trace
  const char* hang;       // the command lines that never end contain this
  unsigned long limit_ms; // with -C 5 -t 3
  std::size_t hung;       // how many of them there are
};

void PrintTo(const CollectionHangCase& c, std::ostream* os) { *os << c.name; }

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
  return count;
}

class CollectionHangTest : public ProfileTraceTest,
                           public ::testing::WithParamInterface<CollectionHangCase> {};

TEST_P(CollectionHangTest, TheHungCommandEndsAtItsLimitAndTheStepGoesOn) {
  const CollectionHangCase& c = GetParam();
  RunSettings& run = test::settings_after({"-f", "c1", "-t", "3", "-C", "5", "-P", "flat"});
  run.sktrace = 1;
  ControllerRecord& c1 = add_controller("c1");
  process_state().current_iteration = 1;
  listings["/"] = "gmon.out  file 10\ngmon.kahuna.out  file 5\n";
  listings["/etc/log"] = "sktrace_orvex  file 10\nsktrace_old  file 3\nmessages  file 4\n";
  std::vector<std::size_t> hung_waits;
  auto answer = fake().interpreter_script;
  fake().interpreter_script = [&](const std::string& line) {
    bool hangs = line.find(c.hang) != std::string::npos;
    fake().interpreter_child_outcome = hangs ? ChildProcess::Wait::timed_out : ChildProcess::Wait::ended;
    if (hangs) hung_waits.push_back(fake().wait_limits.size());
    return answer(line);
  };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  MaybeEnd end = c.profiles ? collect_profiles(test::run_sink(), c1, run)
                            : collect_trace(test::run_sink(), c1, run);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(end.has_value());

  ASSERT_EQ(hung_waits.size(), c.hung);
  for (std::size_t at : hung_waits) {
    ASSERT_LT(at, fake().wait_limits.size());
    EXPECT_EQ(fake().wait_limits[at], c.limit_ms);
  }
  EXPECT_EQ(count_of(out, "Killing process tree at PID: "), c.hung);
  EXPECT_EQ(count_of(error_log(), "WARNING: Timed out on command: "), c.hung);
  EXPECT_THAT(error_log(), HasSubstr(c.hang));
  // Everything after the hung command still ran.
  EXPECT_EQ(lines_with("rdfile /").size(), 2u);
  if (c.profiles) {
    EXPECT_EQ(lines_with("rm /gmon").size(), 2u);
    EXPECT_EQ(count_of(err, "...Done!\n"), 2u);
  } else {
    EXPECT_EQ(lines_with("copy /Y").size(), 1u);
    EXPECT_THAT(process_state().temp_files.all(), ElementsAre(trace_info_file(c1)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Points, CollectionHangTest,
    ::testing::Values(CollectionHangCase{"ProfOff", true, "\" prof off \"", 5000, 1},
                      CollectionHangCase{"ProfileCopy", true, " rdfile /gmon", 40000, 2},
                      CollectionHangCase{"TraceStop", false, "\" trace stop \"", 5000, 1},
                      CollectionHangCase{"TraceCopy", false, " rdfile /etc/log/sktrace", 40000, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileTraceGate, NothingRunsInPretendConfigOnlyWithoutSamplingOrUnasked) {
  const std::vector<std::vector<std::string>> cases = {
      {"-f", "c1", "-t", "0", "-P", "flat", "-T", "SK"},
      {"-f", "c1", "-t", "1", "-c", "-P", "flat", "-T", "SK", "-L"},
      {"-f", "c1", "-t", "1", "-x", "-P", "flat", "-T", "SK", "-L"},
      {"-f", "c1", "-t", "1", "-i", "2", "-L"},
  };
  for (const std::vector<std::string>& args : cases) {
    FakePlatformScope scope;
    RunSettings& run = test::settings_after(args);
    process_state().current_iteration = 1;
    ControllerRecord c = record();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(start_profile_worker(test::run_sink(), c, run));
    EXPECT_FALSE(start_trace_worker(test::run_sink(), c, run));
    EXPECT_FALSE(finish_controller_background(test::run_sink(), c, run));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    const std::string name = testing::PrintToString(args);
    EXPECT_TRUE(scope.fake().events.empty()) << name << testing::PrintToString(scope.fake().events);
    EXPECT_EQ(process_state().workers.size(), 0u) << name;
  }
}

TEST_F(ProfileTraceTest, ProfileStarterRemovesOldDataLastFirstThenStartsItsWorker) {
  RunSettings& run = test::settings_after({"-f", "c1", "-t", "1", "-P", "flat,kahuna"});
  ControllerRecord& c = add_controller("c1");
  process_state().current_iteration = 1;
  listings["/"] = ".  directory\n..  directory\ngmon.a  file 1\netc  directory\ngmon.b  file 1\n";
  fake().thread_script = [](std::size_t) {
    ThreadScript s;
    s.start = ThreadScript::Start::hang;
    return s;
  };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_FALSE(start_profile_worker(test::run_sink(), c, run));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Capturing profiles: c1:flat,kahuna\n"
            "Deleting existing profile file: gmon.b\n"
            "Deleting existing profile file: gmon.a\n");
  const std::vector<std::string>& events = fake().events;
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "shell: echo Capturing profiles: flat,kahuna on c1 > .\\gmon\\c1_1_profile_info.txt");
  EXPECT_EQ(events[1], "shell: echo Existing profile data files: >> .\\gmon\\c1_1_profile_info.txt");
  std::vector<std::string> removals = lines_with("rm /gmon.");
  ASSERT_EQ(removals.size(), 2u);
  EXPECT_THAT(removals[0], HasSubstr("rm /gmon.b"));
  EXPECT_THAT(removals[1], HasSubstr("rm /gmon.a"));
  EXPECT_EQ(process_state().workers.size(), 1u);
}

TEST_F(ProfileTraceTest, RefusedThreadsEndTheRunWithTheirOwnMessages) {
  RunSettings& run = test::settings_after({"-f", "c1", "-t", "1", "-q", "-P", "flat", "-T", "SK"});
  ControllerRecord& c = add_controller("c1");
  test::refuse_threads(fake());
  struct Case {
    MaybeEnd (*starter)(const CommandSink&, ControllerRecord&, const RunSettings&);
    const char* message;
  };
  for (const Case& k : {Case{start_profile_worker, "FATAL: Failed to create thread to do profiling work!"},
                        Case{start_trace_worker, "FATAL: Failed to create thread to do sktrace work!"}}) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    MaybeEnd end = k.starter(test::run_sink(), c, run);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), k.message);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->status, 1);
    EXPECT_TRUE(end->remove_temp);
  }
  EXPECT_EQ(process_state().workers.size(), 0u);
}
}  // namespace
}  // namespace orvex
