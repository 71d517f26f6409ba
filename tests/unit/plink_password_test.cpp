// How the -S pw: password reaches plink: the release plink names decides
// between a file of its own and, for an old plink, its command line.
#include "discovery/plink_password.h"

#include <filesystem>

#include "app/command_line.h"
#include "app/driver.h"
#include "exec/password_file.h"
#include "exec/working_files.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(PlinkRelease, TheVersionAnswerTellsWhetherPlinkReadsAPasswordFile) {
  struct Case {
    const char* answer;
    bool reads;
    const char* described;
  } cases[] = {
      {"plink: Release 0.78\nBuild platform: 64-bit Unix\n", true, "release 0.78"},
      {"plink: Release 0.77\n", true, "release 0.77"},
      {"plink: Release 0.76\r\nBuild platform: 64-bit x86 Windows\r\n", false, "release 0.76"},
      {"plink: Release 0.60\n", false, "release 0.60"},
      {"plink: Release 1.2\n", true, "release 1.2"},
      {"plink: Pre-release 0.76:2021-07-10.1c0d7a0\n", false, "release 0.76"},
      // An old plink that knows no -V answers with its usage.
      {"plink: unknown option \"-V\"\nUsage: plink [options] [user@]host [command]\n", false,
       "a release that answers -V with its usage"},
      // A usage that names its release goes by the release.
      {"Plink: command-line connection utility\nRelease 0.81\nUsage: plink [options]\n", true,
       "release 0.81"},
      {"plink: Development snapshot 2023-01-05.abcdef0\n", true, ""},
      {"plink: Unidentified build, Jan  1 2024 00:00:00\n", true, ""},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    PlinkRelease release = plink_release_from(c.answer);
    EXPECT_EQ(release.reads_password_file, c.reads) << c.answer;
    EXPECT_EQ(release.described, c.described) << c.answer;
  }
}

class PlinkPasswordTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    settings_to_set().ssh = 1;
    settings_to_set().ssh_password_mode = 1;
    // Writes the release answer into the file the -V line redirects to.
    fake().interpreter_script = [this](const std::string& line) {
      asked.push_back(line);
      const std::size_t at = line.find(" > ");
      if (line.rfind("plink.exe -V", 0) == 0 && at != std::string::npos) {
        std::string path = line.substr(at + 3, line.find(" 2>&1") - at - 3);
        test::write_file(path, answer);
      }
      return 0;
    };
  }

  // The step with standard error captured into err.
  MaybeEnd prepare(const std::string& password) {
    settings_to_set().ssh_credential = password;
    settings_to_set().mask_pattern = password;
    testing::internal::CaptureStderr();
    MaybeEnd end = prepare_plink_password(test::run_sink(), settings_to_set());
    err = testing::internal::GetCapturedStderr();
    return end;
  }

  bool password_file_exists() const {
    return std::filesystem::exists(scratch_.file("plink.pw"));
  }

  std::string answer = "plink: Release 0.78\n";
  std::vector<std::string> asked;
  std::string err;
};

TEST_F(PlinkPasswordTest, NewPlinkGetsAFileHoldingThePasswordAlone) {
  const std::string passwords[] = {"ab\"&echo X>f&\"cd", "p w\\", "Pw%OS%1", "p&ss|w", "a^b<c>d",
                                   "  "};
  for (const std::string& password : passwords) {
    settings_to_set().ssh_password_file.clear();
    MaybeEnd end = prepare(password);
    EXPECT_FALSE(end.has_value()) << password;
    EXPECT_EQ(settings().ssh_password_file, scratch_.file("plink.pw"));
    EXPECT_EQ(test::read_file(settings().ssh_password_file), password);
    EXPECT_EQ(err, "");
  }
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0], "plink.exe -V > " + scratch_.file("plink-version.out") + " 2>&1");
  // The answer is read and gone; only the password file is left.
  EXPECT_FALSE(std::filesystem::exists(scratch_.file("plink-version.out")));
}

TEST_F(PlinkPasswordTest, OldPlinkGetsTheCommandLineFormWithOneWarning) {
  answer = "plink: Release 0.76\r\n";
  MaybeEnd end = prepare("p&ss|w");
  EXPECT_FALSE(end.has_value());
  EXPECT_EQ(settings().ssh_password_file, "");
  EXPECT_FALSE(password_file_exists());
  EXPECT_EQ(err,
            "WARNING: plink.exe (release 0.76) cannot read the password from a file, so the -S "
            "pw: password stands on its command line, where other programs on this host can read "
            "it. Upgrade PuTTY's plink to release 0.77 or later, which reads it from a file "
            "(-pwfile).\n");
  EXPECT_THAT(err, Not(HasSubstr("p&ss|w")));
}

TEST_F(PlinkPasswordTest, OldPlinkAndAPasswordThatCmdWouldChangeEndTheRun) {
  answer = "plink: unknown option \"-V\"\nUsage: plink [options] [user@]host [command]\n";
  for (const std::string password : {"ab\"&echo X>f&\"cd", "Pw%OS%1"}) {
    MaybeEnd end = prepare(password);
    ASSERT_TRUE(end.has_value()) << password;
    EXPECT_EQ(end->status, 1);
    EXPECT_TRUE(end->remove_temp);
    EXPECT_THAT(err, ::testing::StartsWith("ERROR: The -S pw: password holds \" or %, which "
                                           "plink.exe (a release that answers -V with its usage)"));
    EXPECT_THAT(err, Not(HasSubstr(password)));
    EXPECT_FALSE(password_file_exists());
  }
}

// The argument in the ANSI code page (Windows-1252 here) and as typed: the
// file holds what was typed, in UTF-8; an old plink, which could only get
// the ANSI form, is refused.
TEST_F(PlinkPasswordTest, ThePasswordIsWrittenAsTypedInUtf8) {
  for (const char* release : {"plink: Release 0.78\n", "plink: Release 0.76\n"}) {
    SCOPED_TRACE(release);
    answer = release;
    settings_to_set().ssh_password_file.clear();
    process_state().controllers.records.clear();
    std::filesystem::remove(scratch_.file("plink.pw"));
    process_state().arguments_utf8 = {"orvex.exe", "-f", "c1", "-S",
                                      "pw:p\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC"};
    std::string ansi[] = {"orvex.exe", "-f", "c1", "-S", "pw:p\xE4ssw\xF6rd\x80"};
    char* argv[] = {ansi[0].data(), ansi[1].data(), ansi[2].data(), ansi[3].data(),
                    ansi[4].data(), nullptr};
    testing::internal::CaptureStderr();
    ASSERT_FALSE(parse_command_line(test::run_sink(), 5, argv).has_value());
    MaybeEnd end = prepare_plink_password(test::run_sink(), settings_to_set());
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings().ssh_credential, "p\xE4ssw\xF6rd\x80");
    if (std::string(release).find("0.78") != std::string::npos) {
      EXPECT_FALSE(end.has_value()) << err;
      EXPECT_EQ(test::read_file(scratch_.file("plink.pw")), "p\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC");
    } else {
      ASSERT_TRUE(end.has_value());
      EXPECT_THAT(err, ::testing::StartsWith("ERROR: The -S pw: password holds a character "
                                             "outside ASCII, which plink.exe (release 0.76)"));
      EXPECT_FALSE(password_file_exists());
    }
  }
}

TEST_F(PlinkPasswordTest, NothingIsAskedWithoutAPlinkPassword) {
  struct Case {
    int ssh, password_mode;
    const char* credential;
  } cases[] = {{0, 0, ""}, {1, 0, "C:\\k.ppk"}, {1, 1, ""}};
  for (const Case& c : cases) {
    settings_to_set().ssh = c.ssh;
    settings_to_set().ssh_password_mode = c.password_mode;
    EXPECT_FALSE(prepare(c.credential).has_value());
    EXPECT_EQ(settings().ssh_password_file, "");
  }
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(password_file_exists());
}

TEST_F(PlinkPasswordTest, AFileThatCannotBeWrittenEndsTheRun) {
  process_state().temp_dir = scratch_.file("missing") + "/";
  MaybeEnd end = prepare("Orvex-Pw1");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 1);
  EXPECT_THAT(err, HasSubstr("FATAL: Cannot write the password file \""));
  EXPECT_EQ(settings().ssh_password_file, "");
}

// A report lost before the -V is asked: nothing more is collected, and no
// password file is written on the strength of an answer never given.
TEST_F(PlinkPasswordTest, ALostReportEndsTheRunBeforeTheVersionAsk) {
  process_state().report_write_error = 39;
  MaybeEnd end = prepare("Orvex-Pw1");
  ASSERT_TRUE(end.has_value()) << err;
  EXPECT_EQ(end->status, kExitFailed);
  EXPECT_TRUE(end->remove_temp);
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(password_file_exists());
  EXPECT_EQ(settings().ssh_password_file, "");
}

// The file goes on every way out: with the temp directory, and alone when a
// fatal end keeps the directory for reading.
TEST_F(PlinkPasswordTest, ThePasswordFileGoesOnEveryWayOut) {
  for (bool remove_temp : {false, true}) {
    ASSERT_FALSE(prepare("Orvex-Pw1").has_value());
    ASSERT_TRUE(password_file_exists());
    testing::internal::CaptureStderr();
    EXPECT_EQ(finish_run(test::run_sink(), RunEnd{1, remove_temp}), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(password_file_exists()) << remove_temp;
  }
  ASSERT_FALSE(prepare("Orvex-Pw1").has_value());
  testing::internal::CaptureStderr();
  remove_temp_directory(test::run_sink());
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(password_file_exists());
}

}  // namespace
}  // namespace orvex
