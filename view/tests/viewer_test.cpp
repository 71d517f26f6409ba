// The command line as a user meets it: where the outputs go, what the exit
// status says, standard input, and a page for input that is no report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "viewer.h"

namespace orvex_view {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A small finished run: one sampler output with two rows between two Begin stamps, an error log
// with nothing in it, and the closing statistics. The tests below depend on its exact figures,
// names and times.
const char* const kReport =
    "*------------- Orvex v7.33_p1 -------------*\n"
    "SOURCE_HOST_NAME,    WINHOST\n"
    "SAMPLE_INTERVAL,    1\n"
    "=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c1\n"
    "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\sysstatM.out\n"
    "Begin: Tue Dec 22 11:00:00 GMT 2026 \n"
    "  ANY  AVG\n  40%  20%\n  50%  25%\n"
    "Begin: Tue Dec 22 11:00:02 GMT 2026 \n"
    "=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\n"
    "=-=-= Orvex Execution Statistics -=-=-=-=\n  Total Running Time: 3 seconds\n";

// A folder of its own per test, gone when the test ends.
struct FreshFolder {
  // The process id keeps test runs going on at the same time apart. Removing first clears what a
  // run that died early may have left under the same name.
  explicit FreshFolder(const std::string& name)
      : path(fs::temp_directory_path() / ("orvex_view_test_" + name + "_" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~FreshFolder() {
    std::error_code ignored;
    // The error_code form does not throw on a file system error; an exception leaving a destructor
    // would end the whole test program.
    fs::remove_all(path, ignored);
  }
  // A copy would delete the folder at its own end while the original is still using it.
  FreshFolder(const FreshFolder&) = delete;
  FreshFolder& operator=(const FreshFolder&) = delete;
  const fs::path path;
};

// The stream is a temporary, so the file is flushed and closed before the function returns and the
// viewer sees all of it. Binary mode keeps zero bytes and line ends as given.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A file that cannot be opened reads as empty text, so a missing page shows up as a failed
// HasSubstr.
std::string read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the viewer inside the test process, with temporary files as its two streams. Its exit
// status is returned, and the error text is handed over only when asked for.
int run(const std::vector<std::string>& args, std::string* err = nullptr) {
  std::FILE* out = std::tmpfile();
  std::FILE* e = std::tmpfile();
  int rc = run_viewer(args, out, e);
  if (err) {
    // Back to the start, which is also required between writing to a stream and reading from it.
    std::rewind(e);
    char buf[4096];
    // At most 4096 bytes are kept, so a message that comes later in the error text would not be
    // found.
    std::size_t n = std::fread(buf, 1, sizeof buf, e);
    err->assign(buf, n);
  }
  std::fclose(out);
  std::fclose(e);
  return rc;
}

// The name of the input without its ending is the stem of each output: run1.out gives run1.html,
// run1.json and the folder run1-csv.
TEST(Viewer, OutputsGoBesideTheReportOrIntoTheFolderOfMinusO) {
  FreshFolder folder("beside");
  const fs::path& dir = folder.path;
  write(dir / "run1.out", kReport);
  ASSERT_EQ(run({(dir / "run1.out").string()}), 0);
  EXPECT_TRUE(fs::exists(dir / "run1.html"));
  EXPECT_TRUE(fs::exists(dir / "run1.json"));
  // The rows fall at one and two seconds after the first Begin stamp, 11:00:00, so the second
  // lands on the closing stamp. The cells lose their percent sign.
  EXPECT_EQ(read(dir / "run1-csv" / "c1_sysstatM.csv"),
            "time,ANY,AVG\n2026-12-22T11:00:01Z,40,20\n2026-12-22T11:00:02Z,50,25\n");
  // Neither "elsewhere" nor "deeper" exists yet, so the viewer has to create the whole path.
  ASSERT_EQ(run({"-o", (dir / "elsewhere" / "deeper").string(), (dir / "run1.out").string()}), 0);
  EXPECT_TRUE(fs::exists(dir / "elsewhere" / "deeper" / "run1.html"));
  std::string html = read(dir / "run1.html");
  // The report holds one table, so the page announces one chart.
  EXPECT_THAT(html, HasSubstr("data-charts-expected=\"1\""));
  EXPECT_THAT(html, HasSubstr("class=\"chart\""));
  EXPECT_THAT(html, Not(HasSubstr("<script src")));  // nothing fetched from elsewhere
}

TEST(Viewer, ExitStatusAndMessageForEachKindOfInput) {
  FreshFolder folder("status");
  const fs::path& dir = folder.path;
  write(dir / "empty.out", "");
  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end.
  write(dir / "junk.out", std::string("\x00\x01\x02\xff\xfe\x1a\n\x7f\x80", 9));
  write(dir / "good.out", kReport);
  struct Case {
    std::vector<std::string> args;
    int rc;
    const char* message;
    const char* page;  // written beside it, when given
  };
  // a.out and b.out are never created, since the count of reports is refused before either is
  // opened. good.out as the folder of -o fails because a file already has that path.
  const Case cases[] = {
      {{}, 1, "no report given", nullptr},
      {{"-o"}, 1, "-o needs a folder", nullptr},
      {{"-q", "x"}, 1, "unknown option -q", nullptr},
      {{"a.out", "b.out"}, 1, "one report at a time", nullptr},
      {{(dir / "missing.out").string()}, 1, "cannot open", nullptr},
      {{(dir / "empty.out").string()}, 1, "The input is empty", "empty.html"},
      {{(dir / "junk.out").string()}, 1, "not an orvex report", "junk.html"},
      {{"-o", (dir / "good.out").string(), (dir / "good.out").string()}, 1, "cannot create folder", nullptr},
      {{(dir / "good.out").string()}, 0, "The run completed.", "good.html"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(run(c.args, &err), c.rc) << err;
    // The successful run reports on the error stream too, so one check serves every case.
    EXPECT_THAT(err, HasSubstr(c.message));
    // Empty and junk input end with status 1 and still leave a page, which carries the same
    // message as the error stream.
    if (c.page) {
      EXPECT_THAT(read(dir / c.page), HasSubstr(c.message)) << c.page;
    }
  }
  EXPECT_THAT(read(dir / "junk.html"), HasSubstr("binary"));
}

// Needs a process of its own, through the shell, because standard input and the current folder
// belong to the whole process.
TEST(Viewer, MinusReadsStandardInputAndWritesIntoTheCurrentFolder) {
  FreshFolder folder("stdin");
  const fs::path& dir = folder.path;
  write(dir / "in.txt", kReport);
  // ORVEX_VIEW_BINARY has to be a string literal to be joined here. The quotes allow spaces in the
  // paths, and err.txt lands in the test folder because of the cd before it.
  std::string cmd = "cd '" + dir.string() + "' && '" ORVEX_VIEW_BINARY "' - < in.txt 2> err.txt";
  int status = std::system(cmd.c_str());
  // The exit status below has a meaning only if the process ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read(dir / "err.txt");
  // Standard input has no file name to build on, so the outputs are called "orvex" and the page
  // names its source as standard input.
  EXPECT_THAT(read(dir / "orvex.html"), HasSubstr("standard input"));
  EXPECT_TRUE(fs::exists(dir / "orvex-csv" / "c1_sysstatM.csv"));
}

}  // namespace
}  // namespace orvex_view
