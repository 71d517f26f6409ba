// The POSIX search for a remote-shell client, on real folders.
#include "platform/posix/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"

namespace orvex {
namespace {

using test::ScratchFolder;

// Three folders that each differ in one point: runs holds executable files, plain holds a plink
// without execute bits, and folder holds a directory called plink. A miss in one of them can
// therefore be put down to that point alone.
class ProgramSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_program("runs/rsh", 0755);
    make_program("runs/plink", 0755);
    make_program("plain/plink", 0644);
    ::mkdir(scratch_.file("folder").c_str(), 0755);
    ::mkdir(scratch_.file("folder/plink").c_str(), 0755);
  }
  // Creates just the last folder level. The result of mkdir is ignored because the second program
  // in runs finds its folder already there. The chmod after the write sets the exact mode,
  // whatever the umask left.
  void make_program(const std::string& relative, mode_t mode) {
    const std::string path = scratch_.file(relative);
    ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
    test::write_file(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), mode);
  }
  std::string at(const std::string& relative) { return scratch_.file(relative); }

  ScratchFolder scratch_;
};

TEST_F(ProgramSearchTest, FindsWhatShWouldRun) {
  struct Case {
    const char* label;
    std::string name;
    // nullopt stands for an unset PATH, which is not the same as a PATH set to an empty string.
    std::optional<std::string> path;
    bool found;
    // Compared only when the program is missing. An empty package there means that none is known
    // for the name, as for rsh.exe.
    const char* package;
  };
  // In the later-folder case the search must pass over the plain file and then the directory
  // before it accepts runs/plink. A name with a slash is tested as it stands, so runs/rsh is found
  // although the path names only plain.
  const Case cases[] = {
      {"in the only folder", "rsh", at("runs"), true, ""},
      {"in a later folder", "plink", at("plain") + ":" + at("folder") + ":" + at("runs"), true, ""},
      {"not executable", "plink", at("plain"), false, "putty-tools"},
      {"a folder of that name", "plink", at("folder"), false, "putty-tools"},
      {"nowhere", "rsh", at("plain") + ":" + at("folder"), false, "rsh-client"},
      {"empty path", "rsh", std::string(), false, "rsh-client"},
      {"a path given", at("runs/rsh"), at("plain"), true, ""},
      {"a path given, not executable", at("plain/plink"), at("runs"), false, "putty-tools"},
      {"a client we do not know", "rsh.exe", at("plain"), false, ""},
      {"no PATH: sh's own", "sh", std::nullopt, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<MissingProgram> missing = missing_program_on_path(c.name, c.path);
    EXPECT_EQ(!missing.has_value(), c.found);
    if (missing) {
      EXPECT_EQ(missing->name, c.name);
      EXPECT_EQ(missing->package, c.package);
    }
  }
}

// An empty entry, leading, inner or trailing, is the current folder, as
// for sh.
TEST_F(ProgramSearchTest, EmptyEntryIsTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is saved here and put back at the end.
  // The checks in between are EXPECTs, which let the test go on to the last chdir after a failure.
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(::chdir(at("runs").c_str()), 0);
  for (const std::string& path : {":" + at("plain"), at("plain") + "::" + at("folder"),
                                  at("plain") + ":"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(missing_program_on_path("rsh", path).has_value());
  }
  // The counter-check: still inside runs, but with no empty entry, rsh is missing. The hits in the
  // loop therefore came from the empty entries.
  EXPECT_TRUE(missing_program_on_path("rsh", at("plain")).has_value());
  ASSERT_EQ(::chdir(before), 0);
}

}  // namespace
}  // namespace orvex
