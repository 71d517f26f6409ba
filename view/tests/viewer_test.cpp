// The command line as a user meets it: where the outputs go, what the exit
// status says, standard input, and a page for input that is no report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "collector.h"
#include "csv_writer.h"
#include "line_reader.h"
#include "viewer.h"

namespace orvex_view {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A small complete report: one controller, one sampler file with two rows, and an end. With an
// interval of 1 second the rows fall at 11:00:01 and 11:00:02. Tests below cut or extend it at
// fixed texts such as "  50%  25%\n" and "=-=-=-=-=-= CONFIG WINHOST"; if one of these is changed
// here, find gives npos and the insert or substr that uses it throws.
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
  // The process id keeps test processes running at the same time apart. What an earlier process
  // with the same id left behind is removed first, so the folder starts empty.
  explicit FreshFolder(const std::string& name)
      : path(fs::temp_directory_path() / ("orvex_view_test_" + name + "_" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  // The overload with an error code reports a failed removal without throwing, since an exception
  // leaving a destructor would end the whole test program.
  ~FreshFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  // Not copyable: the first copy to be destroyed would delete the folder under the other.
  FreshFolder(const FreshFolder&) = delete;
  FreshFolder& operator=(const FreshFolder&) = delete;
  const fs::path path;
};

// Makes missing parent folders and replaces an existing file. The stream is a temporary, so the
// file is closed when the statement ends and a conversion started next sees all of it. Binary mode
// and a std::string keep zero bytes and line ends as given.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, not an error, so a check that some text is
// absent also passes for a missing file; check that the file exists as well.
std::string read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the viewer inside the test process, with temporary files in place of its two output
// streams. What goes to the first is dropped; the second is handed back through err when the
// caller asks for it. Both files vanish when closed.
int run(const std::vector<std::string>& args, std::string* err = nullptr) {
  std::FILE* out = std::tmpfile();
  std::FILE* e = std::tmpfile();
  int rc = run_viewer(args, out, e);
  if (err) {
    // The stream was last written to, and C requires a repositioning before it may be read. Only
    // the first 4096 bytes are kept, so a check on a longer message sees just its start.
    std::rewind(e);
    char buf[4096];
    std::size_t n = std::fread(buf, 1, sizeof buf, e);
    err->assign(buf, n);
  }
  std::fclose(out);
  std::fclose(e);
  return rc;
}

TEST(Viewer, OutputsGoBesideTheReportOrIntoTheFolderOfMinusO) {
  FreshFolder folder("beside");
  const fs::path& dir = folder.path;
  write(dir / "run1.out", kReport);
  ASSERT_EQ(run({(dir / "run1.out").string()}), 0);
  EXPECT_TRUE(fs::exists(dir / "run1.html"));
  EXPECT_TRUE(fs::exists(dir / "run1.json"));
  // The first row is stamped one sample interval after its Begin line: 11:00:00 plus 1 second. The
  // percent sign moves from the cells into the heading as "_pct".
  EXPECT_EQ(read(dir / "run1-csv" / "c1_sysstatM.csv"),
            "time,ANY_pct,AVG_pct\n2026-12-22T11:00:01Z,40,20\n2026-12-22T11:00:02Z,50,25\n");
  // Neither folder exists yet, so -o has to make the whole path.
  ASSERT_EQ(run({"-o", (dir / "elsewhere" / "deeper").string(), (dir / "run1.out").string()}), 0);
  EXPECT_TRUE(fs::exists(dir / "elsewhere" / "deeper" / "run1.html"));
  std::string html = read(dir / "run1.html");
  EXPECT_THAT(html, HasSubstr("data-charts-expected=\"1\""));
  EXPECT_THAT(html, HasSubstr("class=\"chart\""));
  EXPECT_THAT(html, Not(HasSubstr("<script src")));  // nothing fetched from elsewhere
}

// Each case gives the arguments, the exit status, a part of the message and, where a report is
// named that can be opened, the stem its outputs would have.
TEST(Viewer, ExitStatusAndMessageForEachKindOfInput) {
  FreshFolder folder("status");
  const fs::path& dir = folder.path;
  write(dir / "empty.out", "");
  // The length is given because the text begins with a zero byte; without it the string would end
  // there and be empty.
  write(dir / "junk.out", std::string("\x00\x01\x02\xff\xfe\x1a\n\x7f\x80", 9));
  write(dir / "good.out", kReport);
  struct Case {
    std::vector<std::string> args;
    int rc;
    const char* message;
    const char* stem;  // of the outputs: written when rc is 0, never otherwise
  };
  // The first five are refused for the arguments themselves, so the files they name need not
  // exist. In the case before the last, -o names an existing regular file, which cannot become a
  // folder.
  const Case cases[] = {
      {{}, 1, "no report given", nullptr},
      {{"-o"}, 1, "-o needs a folder", nullptr},
      {{"-q", "x"}, 1, "unknown option -q", nullptr},
      {{"a.out", "b.out"}, 1, "several reports need -o DIR", nullptr},
      {{"-o", "x", "a.out", "-"}, 1, "standard input only alone", nullptr},
      {{(dir / "missing.out").string()}, 1, "cannot open", nullptr},
      {{(dir / "empty.out").string()}, 1, "The input is empty", "empty"},
      {{(dir / "junk.out").string()}, 1, "lines hold binary (non-text) bytes", "junk"},
      {{"-o", (dir / "good.out").string(), (dir / "good.out").string()}, 1, "cannot create folder", nullptr},
      {{(dir / "good.out").string()}, 0, "The run completed.", "good"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(run(c.args, &err), c.rc) << err;
    EXPECT_THAT(err, HasSubstr(c.message));
    if (c.stem) {
      const std::string stem = c.stem;
      for (const std::string& name : {stem + ".html", stem + ".json", stem + "-csv"}) {
        // Works both ways: with status 0 the page, the JSON and the CSV folder must all be there,
        // with status 1 none of them.
        EXPECT_EQ(fs::exists(dir / name), c.rc == 0) << name;
      }
    }
  }
  // Only the message, and no temporary file either.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Looked at once after all the cases, through subfolders too, so it covers the failed
    // conversions and the good one.
    EXPECT_THAT(entry.path().string(), Not(HasSubstr(".part")));
  }
}

TEST(Viewer, MinusReadsStandardInputAndWritesIntoTheCurrentFolder) {
  FreshFolder folder("stdin");
  const fs::path& dir = folder.path;
  write(dir / "in.txt", kReport);
  // Starts the built program through a shell, because the redirected input and the changed current
  // folder would otherwise be those of the test process. ORVEX_VIEW_BINARY has to be a string
  // literal, as it is joined to the literals beside it.
  std::string cmd = "cd '" + dir.string() + "' && '" ORVEX_VIEW_BINARY "' - < in.txt 2> err.txt";
  int status = std::system(cmd.c_str());
  // The exit status has a meaning only if the process ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read(dir / "err.txt");
  EXPECT_THAT(read(dir / "orvex.html"), HasSubstr("standard input"));
  EXPECT_TRUE(fs::exists(dir / "orvex-csv" / "c1_sysstatM.csv"));
}

// kReport with a second sampler file.
std::string two_series_report() {
  // The added section comes before CONFIG, so it belongs to c1 as well, and a conversion writes
  // c1_lun_stats.csv beside c1_sysstatM.csv.
  std::string r = kReport;
  const std::string at = "=-=-=-=-=-= CONFIG WINHOST POSTSTATS";
  r.insert(r.find(at),
           "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\lun_stats.out\n"
           "Begin: Tue Dec 22 11:00:00 GMT 2026 \n  read  write\n  kB/s  kB/s\n  1  2\n"
           "Begin: Tue Dec 22 11:00:02 GMT 2026 \n");
  return r;
}

// Covers both ways of telling which files in the CSV folder are the program's own: first by the
// list an earlier conversion left there, then, without a list, by file name and header row.
TEST(Viewer, AnEarlierConversionsFilesThatThisOneDoesNotWriteGoAndNothingElse) {
  FreshFolder folder("stale");
  const fs::path& dir = folder.path;
  const fs::path csv = dir / "out" / "run-csv";
  write(dir / "two.out", two_series_report());
  write(dir / "run.out", kReport);

  // An earlier conversion of this program, with its list of files.
  ASSERT_EQ(run({"-o", (dir / "out").string(), (dir / "two.out").string()}), 0);
  // Gives the folder the name that converting run.out will use, so that conversion finds the list
  // and files of a report with one series more.
  fs::rename(dir / "out" / "two-csv", csv);
  ASSERT_TRUE(fs::exists(csv / "c1_lun_stats.csv"));
  // Its header row looks like one of the program's, yet it stays: while there is a list, the list
  // decides.
  write(csv / "mine.csv", "time,x\n2026-12-22T11:00:01Z,1\n");  // not in the list: not ours
  write(csv / "notes.txt", "the user's");
  ASSERT_EQ(run({"-o", (dir / "out").string(), (dir / "run.out").string()}), 0);
  EXPECT_FALSE(fs::exists(csv / "c1_lun_stats.csv"));
  EXPECT_TRUE(fs::exists(csv / "c1_sysstatM.csv"));
  EXPECT_TRUE(fs::exists(csv / "mine.csv"));
  EXPECT_TRUE(fs::exists(csv / "notes.txt"));
  // The list is written anew with only this conversion's files, one name to a line, so the removed
  // c1_lun_stats.csv is no longer in it.
  EXPECT_THAT(read(csv / kCsvManifest), ::testing::StrEq("c1_sysstatM.csv\n"));

  // A folder without a list: our CSV files are the ones with our header row.
  fs::remove(csv / kCsvManifest);
  struct File {
    const char* name;
    const char* text;
    bool stays;
  };
  // Without a list a file goes only if name, ending and header row all fit. "prices.csv" stays for
  // its header, "my notes.csv" for its name, and the .txt file for its ending although its header
  // fits.
  const File files[] = {
      {"c9_sysstat.csv", "time,CPU\n2026-12-22T11:00:01Z,4\n", false},
      {"c9_lone.csv", "time\n2026-12-22T11:00:01Z\n", false},
      {"C1_SYSSTATM.csv", "time,ANY\n", true},  // the same file as ours on Windows
      {"prices.csv", "item,price\n", true},
      {"my notes.csv", "time,x\n", true},  // not a name we give
      {"c9_sysstat.txt", "time,CPU\n", true},
  };
  for (const File& f : files) write(csv / f.name, f.text);
  ASSERT_EQ(run({"-o", (dir / "out").string(), (dir / "run.out").string()}), 0);
  for (const File& f : files) {
    EXPECT_EQ(fs::exists(csv / f.name), f.stays) << f.name;
  }
  EXPECT_TRUE(fs::exists(csv / "c1_sysstatM.csv"));
}

// A conversion that runs out of memory must exit with 1 and a message, leave an earlier page as it
// was and add no file of its own.
TEST(Viewer, AShortageOfMemoryEndsWithAMessageAndNothingUnderTheFinalNames) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot start under a memory limit";
#endif
  FreshFolder folder("memory");
  const fs::path& dir = folder.path;
  {
    // Several million rows: far more than the limit below holds as numbers.
    std::ofstream f(dir / "big.out", std::ios::binary);
    std::string head = kReport;
    // Takes the report up to its sampler section, which the six large ones below replace; the rest
    // is added again from CONFIG on.
    f << head.substr(0, head.find("=-=-=-=-=-= PERF"));
    std::string rows;
    for (int r = 0; r < 100000; ++r) rows += "  40%  20%  7  8  9\n";
    for (int section = 0; section < 6; ++section) {
      f << "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\sysstat.out\n"
        << "Begin: Tue Dec 22 11:00:00 GMT 2026 \n  ANY  AVG  a  b  c\n";
      // 6 sections of 15 times 100000 rows make 9,000,000 rows. With five figures of 8 bytes each
      // that is 360 MB, against a limit of 200000 KiB, about 205 MB. One section has 1,500,000
      // rows, under the 2,000,000 lines a sampler file may have.
      for (int k = 0; k < 15; ++k) f << rows;
      f << "Begin: Tue Dec 22 11:30:00 GMT 2026 \n";
    }
    f << head.substr(head.find("=-=-=-=-=-= CONFIG WINHOST"));
  }
  // Stands for the page of an earlier conversion. It has to survive, so the final name may be
  // touched only once the new page is complete.
  write(dir / "out" / "big.html", "from before");
  // The limit is set in the shell that starts the program, so it holds for that shell and its
  // child and not for the test process. Paths are in single quotes because the whole command is
  // put in double quotes for bash -c.
  std::string cmd = "ulimit -v 200000 && '" ORVEX_VIEW_BINARY "' -o '" + (dir / "out").string() + "' '" +
                    (dir / "big.out").string() + "' 2> '" + (dir / "err.txt").string() + "'";
  int status = std::system(("bash -c \"" + cmd + "\"").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << read(dir / "err.txt");
  EXPECT_THAT(read(dir / "err.txt"), HasSubstr("orvex-view: not enough memory to convert"));
  EXPECT_EQ(read(dir / "out" / "big.html"), "from before");
  // The old page is the only entry allowed, which rules out partial files and an empty CSV folder
  // alike.
  for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) {
    EXPECT_EQ(entry.path().filename(), "big.html");
  }
}

// One line far longer than the cap, between two rows of a sampler file:
// read up to the cap only, so that it fits a memory limit a fraction of its
// size; the rows around it are plotted and the verdict says what was cut.
TEST(Viewer, AHugeLineIsCutToTheCapSaidAndHeldNoLonger) {
  FreshFolder folder("long_line");
  const fs::path& dir = folder.path;
  // 256 MiB, about 268 MB, while the limit below is about 205 MB: a program that held the whole
  // line could not finish.
  const std::size_t huge = 256u << 20;
  {
    std::string r = kReport;
    // Where the second data row starts; the long line goes in before it.
    const std::size_t rows = r.find("  50%  25%\n");
    std::ofstream f(dir / "long.out", std::ios::binary);
    f << r.substr(0, rows);
    // Written in 1 MiB pieces, 256 of them, so the test does not hold the line in memory either.
    const std::string block(1 << 20, 'x');
    for (std::size_t n = 0; n < huge; n += block.size()) f << block;
    f << "\n" << r.substr(rows);
  }
  const std::string said = "Line 9 is longer than " + std::to_string(LineReader::kMaxLine) +
                           " bytes: only its first " + std::to_string(LineReader::kMaxLine) + " were read.";
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;  // the address sanitizer cannot start under one
#else
  const std::string limit = "ulimit -v 200000 && ";
#endif
  std::string cmd = limit + "'" ORVEX_VIEW_BINARY "' -o '" + (dir / "out").string() + "' '" + (dir / "long.out").string() +
                    "' 2> '" + (dir / "err.txt").string() + "'";
  int status = std::system(("bash -c \"" + cmd + "\"").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read(dir / "err.txt");
  EXPECT_THAT(read(dir / "err.txt"), HasSubstr("The run completed. " + said));
  const std::string html = read(dir / "out" / "long.html");
  EXPECT_NE(html.find("<p class=\"verdict\" id=\"verdict\">The run completed. " + said), std::string::npos);
  // Its head is no row: the file is named among those not wholly plotted.
  EXPECT_NE(html.find("<td>not plotted: 1 line longer than 1048576 bytes was left out</td>"), std::string::npos);
  // The same CSV as without the long line: the second row keeps 11:00:02, so the cut line takes no
  // place in the time sequence.
  EXPECT_EQ(read(dir / "out" / "long-csv" / "c1_sysstatM.csv"),
            "time,ANY_pct,AVG_pct\n2026-12-22T11:00:01Z,40,20\n2026-12-22T11:00:02Z,50,25\n");
}

// A sampler file of lines each within the cap but more bytes than a file
// may hold while it is read: not plotted, said, and not held.
TEST(Viewer, ASamplerFileOfMoreBytesThanItMayHoldIsNotPlotted) {
  FreshFolder folder("sampler_bytes");
  const fs::path& dir = folder.path;
  {
    std::string r = kReport;
    const std::size_t rows = r.find("  50%  25%\n");
    std::ofstream f(dir / "wide.out", std::ios::binary);
    f << r.substr(0, rows);
    // With its newline each line is exactly kMaxLine bytes, so none is cut and only the total for
    // the file can be exceeded.
    const std::string line = std::string(LineReader::kMaxLine - 1, 'x') + "\n";
    // The loop runs with <= to go one line past the limit: 134217728 bytes are 128 lines of
    // 1048576, and 129 are written.
    for (std::size_t n = 0; n <= Collector::kMaxSamplerBytes; n += line.size()) f << line;
    f << r.substr(rows);
  }
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;  // the address sanitizer cannot start under one
#else
  const std::string limit = "ulimit -v 400000 && ";
#endif
  std::string cmd = limit + "'" ORVEX_VIEW_BINARY "' -o '" + (dir / "out").string() + "' '" + (dir / "wide.out").string() +
                    "' 2> '" + (dir / "err.txt").string() + "'";
  int status = std::system(("bash -c \"" + cmd + "\"").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << read(dir / "err.txt");
  // The good rows around the wide lines are given up too, hence 0 series; the report as a whole
  // still converts with status 0.
  EXPECT_THAT(read(dir / "err.txt"), HasSubstr("0 series in 0 charts, 1 files not plotted or not wholly"));
  EXPECT_NE(read(dir / "out" / "wide.html").find("<td>not plotted: more than 2000000 lines or 134217728 bytes</td>"),
            std::string::npos);
}

// A file with two reasons (a row of another width, a cut line) and one not
// plotted at all: two files, on the console, the page and the index alike.
TEST(Viewer, FilesNotPlottedAreCountedOneWayEverywhere) {
  FreshFolder folder("not_plotted");
  const fs::path& dir = folder.path;
  std::string r = kReport;
  // Two faults in one file, which must count once: a row of three figures under a header of two,
  // and a line one byte over the cap.
  r.insert(r.find("  50%  25%\n"), "  1  2  3\n" + std::string(LineReader::kMaxLine + 1, '9') + "\n");
  // A second sampler file with nothing under its heading, so there is nothing to plot. It is the
  // second of the two files counted.
  r.insert(r.find("=-=-=-=-=-= CONFIG WINHOST"), "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\statit.out\n");
  write(dir / "a.out", r);
  write(dir / "b.out", kReport);
  std::string err;
  ASSERT_EQ(run({"-o", (dir / "out").string(), (dir / "a.out").string(), (dir / "b.out").string()}, &err), 0) << err;
  // The line for a.out alone: b.out has one series of its own and no file left out.
  EXPECT_THAT(err, HasSubstr("1 series in 1 charts, 2 files not plotted or not wholly; wrote"));
  const std::string page = read(dir / "out" / "a.html");
  EXPECT_NE(page.find("<p id=\"summary-line\">1 controller, 2 sampler files, 1 chart; 2 files not plotted or not wholly</p>"),
            std::string::npos);
  EXPECT_THAT(read(dir / "out" / "index.html"), HasSubstr("0 workers ended, 2 files not plotted or not wholly</td>"));
}

TEST(Viewer, SeveralReportsGiveTheirPagesAndAnIndexInTimeOrder) {
  FreshFolder folder("index");
  const fs::path& dir = folder.path;
  // Puts a dated iteration line into the report. The sampler stamps stay at 11:00 on Dec 22 in
  // each copy, so the differing times in the titles and the index can come only from this line.
  auto at = [](const char* stamp) {
    std::string r = kReport;
    r.insert(r.find("=-=-=-=-=-= BEGIN POSTSTATS"),
             std::string("=-=-=-=-=-= BEGIN Iteration 1 =-=-=-=-=-= ") + stamp + "\n");
    return r;
  };
  // The reports are passed with the latest first, so an index in argument order would fail. Two of
  // them share the name early.out in different folders, and the second gets the page early_2.html.
  write(dir / "late.out", at("Wed Dec 23 09:00:00 GMT 2026"));
  write(dir / "early.out", at("Tue Dec 22 08:00:00 GMT 2026"));
  write(dir / "junk.out", "not a report\n");
  write(dir / "again" / "early.out", at("Tue Dec 22 12:00:00 GMT 2026"));
  std::string err;
  // One input that is no report makes the status 1, but the pages of the others and the index are
  // still written.
  EXPECT_EQ(run({"-o", (dir / "pages").string(), (dir / "late.out").string(), (dir / "early.out").string(),
                 (dir / "junk.out").string(), (dir / "again" / "early.out").string()},
                &err),
            1)
      << err;  // one of them is no report
  for (const char* page : {"late.html", "early.html", "early_2.html"}) {
    EXPECT_TRUE(fs::exists(dir / "pages" / page)) << page;
  }
  EXPECT_FALSE(fs::exists(dir / "pages" / "junk.html"));
  // Two runs of one host, told apart by their titles.
  EXPECT_NE(read(dir / "pages" / "early.html").find("<title>orvex: WINHOST, 2026-12-22T08:00:00Z</title>"),
            std::string::npos);
  EXPECT_NE(read(dir / "pages" / "early_2.html").find("<h1>orvex report: WINHOST, 2026-12-22T12:00:00Z</h1>"),
            std::string::npos);
  const std::string index = read(dir / "pages" / "index.html");
  std::vector<std::size_t> order;
  // Each link reads as the report it was made of.
  auto link = [&](const char* page, const fs::path& report) {
    return std::string("<a href=\"./") + page + "\">" + report.string() + "</a>";
  };
  // The rows in the order the index must have them; the report without a known time comes last.
  // The last item is wrapped in std::string because the items of a braced list in a range-for must
  // have one type.
  for (const std::string& row : {"<tr><td>2026-12-22T08:00:00Z</td><td>" + link("early.html", dir / "early.out"),
                                 "<tr><td>2026-12-22T12:00:00Z</td><td>" +
                                     link("early_2.html", dir / "again" / "early.out"),
                                 "<tr><td>2026-12-23T09:00:00Z</td><td>" + link("late.html", dir / "late.out"),
                                 std::string("<tr><td>unknown</td><td>")}) {
    // A row that is not found gives npos, the largest value, which could still pass as sorted when
    // it comes last. So each position is checked by itself as well.
    order.push_back(index.find(row));
    EXPECT_NE(order.back(), std::string::npos) << row << "\n" << index;
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << index;
  // The failed input keeps a row in the index, without a link to a page.
  EXPECT_THAT(index, HasSubstr("junk.out</td><td>-</td><td>not converted"));
  EXPECT_THAT(index, HasSubstr("<td>c1</td><td>completed</td><td>3 s</td><td>0 failed"));
  EXPECT_THAT(index, HasSubstr("0 workers ended, 0 files not plotted or not wholly</td>"));
}

TEST(Viewer, CsvHeadingsCarryTheirUnits) {
  struct Case {
    Column column;
    const char* heading;
  };
  // A unit is put into the heading in a form without signs: "%" becomes "pct" and "/" becomes
  // "per", so net in kB/s gives net_kB_per_s. It is not repeated where the name already ends in
  // it, as in "NFS ops/s". Within "Disk kB/s read" it does not stand at the end, so it is added in
  // brackets. The groups "value" and "count" add nothing.
  const Case cases[] = {
      {{"read_latency", "ms"}, "read_latency_ms"},
      {{"CPU", "%"}, "CPU_pct"},
      {{"net", "kB/s"}, "net_kB_per_s"},
      {{"intr", "/s"}, "intr_per_s"},
      {{"NFS ops/s", "ops/s"}, "NFS ops/s"},
      {{"Disk kB/s read", "kB/s"}, "Disk kB/s read (kB/s)"},
      {{"Cache age", "value"}, "Cache age"},
      {{"inodes", "count"}, "inodes"},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_heading(c.column), c.heading) << c.column.name;
}

}  // namespace
}  // namespace orvex_view
