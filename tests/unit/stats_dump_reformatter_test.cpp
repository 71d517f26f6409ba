// The counter dump of the main stats instance as the report shows it: one
// section per object under a head shaped like a selective-mode stop.
#include "catalogue/stats_dump_reformatter.h"

#include <random>

#include "catalogue/stats_instances.h"
#include "support/stats_dump_reference.h"
#include "support/test_support.h"

namespace orvex {
namespace {

using test::CoreTest;

constexpr long long kStart = 1000000000;  // Sun Sep 09 01:46:40 GMT 2001
constexpr long long kStop = kStart + 303;

// The head every case expects: the stop 303 seconds after the start.
std::string head(const std::string& label) {
  return "\nORVEX_EPOCH: 1000000303\n"
         "\n=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= stats stop -I " + label + "\n"
         "TIME: Sun Sep 09 01:51:43 GMT 2001\n"
         "TIME_DELTA: 05:03 (303s)\n";
}

class StatsDumpTest : public CoreTest {
 protected:
  ControllerRecord& controller() {
    if (process_state().controllers.records.empty()) {
      ControllerRecord& c = add_controller("c1");
      c.stats_start_time = kStart;
      c.stats_stop_time = kStop;
      c.stats_stop_stamp = "Sun Sep 09 01:51:43 GMT 2001";
    }
    return test::current_record();
  }
  // The report text of a dump read from its file.
  std::string reformat_file(const std::string& dump, MaybeEnd* end = nullptr) {
    test::write_file(stats_dump_path(controller()), dump);
    testing::internal::CaptureStdout();
    MaybeEnd ended = reformat_stats_dump(test::run_sink(), controller());
    if (end != nullptr) *end = ended;
    return testing::internal::GetCapturedStdout();
  }
  // The report text of a dump fed in pieces of the given size.
  std::string reformat_pieces(std::string dump, std::size_t piece,
                              StatsDumpReformatter::Loop loop = StatsDumpReformatter::Loop::kFastest) {
    testing::internal::CaptureStdout();
    {
      StatsDumpReformatter reformatter(test::run_sink(), controller(), kStop - kStart, loop);
      for (std::size_t at = 0; at < dump.size(); at += piece) {
        reformatter.feed(&dump[at], std::min(piece, dump.size() - at));
      }
      reformatter.finish();
    }
    return testing::internal::GetCapturedStdout();
  }
};

struct DumpCase {
  const char* name;
  std::string dump;
  std::string expected;
};
void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }

class StatsDumpCases : public StatsDumpTest, public ::testing::WithParamInterface<DumpCase> {};

// Whole file, and the same dump cut into pieces of 1 and 5 bytes: a line
// that spans pieces, or a CR LF cut between them, reads the same.
TEST_P(StatsDumpCases, PrintsTheSectionsOfTheDump) {
  const DumpCase& c = GetParam();
  EXPECT_EQ(reformat_file(c.dump), c.expected);
  EXPECT_EQ(reformat_pieces(c.dump, 1), c.expected);
  EXPECT_EQ(reformat_pieces(c.dump, 5), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Dumps, StatsDumpCases,
    ::testing::Values(
        DumpCase{"Empty", "", ""},
        DumpCase{"VolumeNfsVolumeGivesThreeHeads",
                 "StatisticsID: orvex_stats_1\n"
                 "volume:vol0:total_ops:10\n"
                 "volume:vol0:read_ops:4\n"
                 "nfsv3:nfs:nfsv3_ops:5\n"
                 "volume:vol1:read_ops:3\n",
                 head("orvex_vol") + "volume:vol0:total_ops:10\nvolume:vol0:read_ops:4\n" +
                     head("orvex_nfs") + "nfsv3:nfs:nfsv3_ops:5\n" + head("orvex_vol") +
                     "volume:vol1:read_ops:3\n"},
        DumpCase{"ProcessorHeaderAndTabBlankDataLine",
                 "processor:processor0:domain_busy:\n\tidle: 42\n",
                 head("orvex_processor") + "processor:processor0:domain_busy.idle:42\n"},
        DumpCase{"HeaderOfTheHeadedObjectGetsNoSecondHead",
                 "processor:processor0:processor_busy:85%\n"
                 "processor:processor0:domain_busy:\n\tidle: 42\n\tkahuna: 7\n",
                 head("orvex_processor") + "processor:processor0:processor_busy:85%\n"
                     "processor:processor0:domain_busy.idle:42\n"
                     "processor:processor0:domain_busy.kahuna:7\n"},
        DumpCase{"TwoHeadersInARowJoinTheirLabels",
                 "nfsv3:nfs:nfsv3_op_count:\nnfsv3:nfs:by_size:\n\tread: 1\n"
                 "nfsv3:nfs:latency:\n\tread: 2\n",
                 head("orvex_nfs") + "nfsv3:nfs:nfsv3_op_count:by_size.read:1\n"
                     "nfsv3:nfs:latency.read:2\n"},
        DumpCase{"CrLfReadsAsLf",
                 "StatisticsID: x\r\nprocessor:processor0:domain_busy:\r\n\tidle: 42\r\n"
                 "system:system:cpu_busy:5%\r\n",
                 head("orvex_processor") + "processor:processor0:domain_busy.idle:42\n" +
                     head("orvex_system") + "system:system:cpu_busy:5%\n"},
        DumpCase{"IdAndBannerLinesAreDropped",
                 "StatisticsID: orvex_stats_1\n"
                 "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= stats stop -I orvex_vol\n"
                 "system:system:cpu_busy:5%\n",
                 head("orvex_system") + "system:system:cpu_busy:5%\n"},
        DumpCase{"ValueWithoutBlankAndMissingValue",
                 "disk:d1:busy:\n\tread:42\n\twrite:\n",
                 head("orvex_disk") + "disk:d1:busy.read:42\ndisk:d1:busy.write:\n"},
        DumpCase{"FirstFieldEndsAtTheNextTab",
                 "disk:d1:busy:\n\t\tread: 1\tignored\n\tw: 2\n",
                 head("orvex_disk") + "disk:d1:busy.read:1disk:d1:busy.w:2\n"},
        DumpCase{"TabFarIntoALineMakesItADataLine",
                 "volume:vol0:total_ops:10\nvolume:vol0:" + std::string(70, 'n') + "\tx: 1\n",
                 head("orvex_vol") + "volume:vol0:total_ops:10\nvolume::.volume:vol0"},
        DumpCase{"LastLineWithoutLineEnd", "volume:vol0:total_ops:10",
                 head("orvex_vol") + "volume:vol0:total_ops:10"}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts the old fixed buffers cut: a 10,000-character line, a label and a
// counter longer than 127 characters.
TEST_F(StatsDumpTest, LongLinesAndFieldsAreKeptWhole) {
  const std::string long_value(10000, '7');
  const std::string label(200, 'l');
  const std::string counter(300, 'c');
  std::string dump = "volume:vol0:name:" + long_value + "\n" +
                     "processor:processor0:" + label + ":\n\t" + counter + ": 1\n" +
                     "nfsv3:nfs:nfsv3_ops:5\n";
  std::string expected = head("orvex_vol") + "volume:vol0:name:" + long_value + "\n" +
                         head("orvex_processor") + "processor:processor0:" + label + "." +
                         counter + ":1\n" + head("orvex_nfs") + "nfsv3:nfs:nfsv3_ops:5\n";
  EXPECT_EQ(reformat_file(dump), expected);
  EXPECT_EQ(reformat_pieces(dump, 4096), expected);
}

// Lines of every kind, many times over: long enough that most lines are
// read in large pieces, where counter, data and header lines are taken
// apart in blocks and masks, the rest line by line.
std::string mixed_dump(const std::string& eol) {
  const std::string objects[] = {"volume", "processor", "an_object_named_beyond_16", "nfsv3"};
  std::string dump = "StatisticsID: orvex_stats_1" + eol;
  for (int round = 0; round < 30; ++round) {
    const std::string n = std::to_string(round);
    for (const std::string& object : objects) {
      const std::string at = object + ":" + object + n + ":";
      dump += at + "ops:" + n + eol;
      dump += at + "domain_busy:" + eol;
      dump += "\tidle: 1" + n + eol;
      dump += "\t\tread: 1\tignored" + eol;
      dump += "\twrite:" + eol + "\tno_colon" + eol + "\tv: a:b" + eol + "\t::odd:: x y" + eol;
      dump += "\t::\tx" + eol + "\t\t" + eol + "\t" + eol;
      // Data lines either side of 32 bytes, and a long one.
      for (int size = 26; size <= 36; ++size) dump += "\t" + std::string(size - 4, 'c') + ": " + n + eol;
      dump += "\t" + std::string(60, 'k') + ": " + std::string(40, 'v') + eol;
      dump += at + "by_size:" + eol + at + "latency:" + eol + "\tread: 2" + eol;
      dump += at + eol + at + "after_no_label:" + eol + "\tz: 3" + eol;
      dump += ":" + at + "leading:1" + eol;
      dump += at + "long:" + std::string(1500 + round, 'z') + eol;
      dump += eol;
      dump += at + "cr\rinside:1" + eol;
      dump += at + std::string(round, 'p') + ":" + n + eol;
      dump += object + eol;
      dump += object + ":" + eol + "::" + eol + ":x::" + eol;
    }
    dump += "=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-=" + eol;
  }
  return dump;
}

// Read in pieces of one byte every line goes the line-by-line way; in other
// pieces, cut anywhere (a line across two reads, a CR LF split between
// them, a line at a piece's very end), the text must be the same, and with
// CR LF ends the same as with LF, from both builds of the loop.
TEST_F(StatsDumpTest, LargePiecesReadAsLineByLine) {
  const std::string lf = mixed_dump("\n");
  const std::string expected = reformat_pieces(lf, 1);
  EXPECT_THAT(expected, ::testing::HasSubstr(head("orvex_processor") + "processor:processor0:ops:0\n"
                                             "processor:processor0:domain_busy.idle:10\n"
                                             "processor:processor0:domain_busy.read:1"
                                             "processor:processor0:domain_busy.write:\n"));
  EXPECT_THAT(expected, ::testing::HasSubstr("nfsv3:nfsv329:by_size:latency.read:2\n"));
  EXPECT_THAT(expected, ::testing::HasSubstr("an_object_named_beyond_16:an_object_named_beyond_1629:"
                                             "domain_busy.cccccccccccccccccccccccccccccccc:29\n"));
  for (const std::string& eol : {std::string("\n"), std::string("\r\n")}) {
    const std::string dump = mixed_dump(eol);
    SCOPED_TRACE(eol.size() == 1 ? "LF" : "CR LF");
    EXPECT_EQ(reformat_file(dump), expected);
    for (std::size_t piece : {64, 95, 96, 97, 100, 127, 128, 129, 1000, 1537, 4096, 65536}) {
      EXPECT_EQ(reformat_pieces(dump, piece), expected) << "pieces of " << piece;
      EXPECT_EQ(reformat_pieces(dump, piece, StatsDumpReformatter::Loop::kAnyProcessor), expected)
          << "pieces of " << piece << ", the loop for any processor";
    }
  }
}

// A dump of lines of every kind, the odd ones included, drawn at random.
std::string generated_dump(std::mt19937& random) {
  const char* const objects[] = {"processor", "nfsv3", "volume", "an_object_named_beyond_16", ""};
  const char* const words[] = {"ops", "domain_busy", "latency", "x", "cccccccccccccccccccccccccccc"};
  // Lines the fast paths must not misread: a field that begins with ':',
  // a value with blanks, a tab at the end, no field at all.
  const char* const odd[] = {"\t: 5", ":\t", "\t\t", "a:1 2 3\tz", "k:v\t", "\t:",
                             "StatisticsID: 7", "=-=-=-=-=-= x =-=-=-=-=-=", "::", "a::b",
                             "plain text", "", "c:d:e", ":a:b:", "\r"};
  auto pick = [&](auto& list) { return std::string(list[random() % std::size(list)]); };
  std::string dump;
  const int lines = 20 + static_cast<int>(random() % 200);
  for (int i = 0; i < lines; ++i) {
    std::string line;
    switch (random() % 6) {
      case 0:
      case 1:
        line = pick(objects) + ":" + pick(objects) + std::to_string(random() % 40);
        for (int l = static_cast<int>(random() % 4); l > 0; --l) line += ":" + pick(words);
        line += ":";
        break;
      case 2:
      case 3:
        line = std::string(random() % 3, '\t') + pick(words) + ":" + std::to_string(random() % 1000);
        if (random() % 4 == 0) line += "\t" + pick(words);
        break;
      case 4:
        line = pick(odd);
        break;
      default:
        line = pick(objects) + ":" + pick(words) + " " + std::to_string(random() % 9);
        break;
    }
    dump += line + (random() % 3 == 0 ? "\r\n" : "\n");
  }
  if (random() % 4 == 0) dump.pop_back();  // a last line without its end
  return dump;
}

// Both builds of the line loop, fed whole and in pieces of any size, give
// what the rules give line by line.
TEST_F(StatsDumpTest, GeneratedDumpsReadAsTheRulesSay) {
  std::mt19937 random(20270102);
  for (int round = 0; round < 300; ++round) {
    const std::string dump = generated_dump(random);
    const std::string expected = test::reference_reformat(dump, controller(), kStop - kStart);
    const std::size_t piece = 1 + random() % 300;
    for (auto loop : {StatsDumpReformatter::Loop::kFastest, StatsDumpReformatter::Loop::kAnyProcessor}) {
      ASSERT_EQ(reformat_pieces(dump, dump.size() + 1, loop), expected) << "round " << round << ":\n" << dump;
      ASSERT_EQ(reformat_pieces(dump, piece, loop), expected)
          << "round " << round << ", pieces of " << piece << ":\n" << dump;
    }
  }
}

// Megabytes of text: a failure names the first difference only, where a
// full diff would take the memory of the machine.
::testing::AssertionResult same_text(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure() << got.size() << " bytes against " << want.size()
                                       << ", first differing at " << at << ":\n got  \""
                                       << got.substr(from, 80) << "\"\n want \"" << want.substr(from, 80)
                                       << "\"";
}

// A dump whose report is many write pieces long, read from its file and in
// pieces of odd sizes: lines across reads and across writes, the pieces
// written and the text kept behind each, read as the rules say.
TEST_F(StatsDumpTest, ReportOfManyWritesReadsAsTheRulesSay) {
  std::mt19937 random(20270103);
  std::string dump;
  while (dump.size() < (1 << 20)) dump += generated_dump(random) + "\n";
  const std::string expected = test::reference_reformat(dump, controller(), kStop - kStart);
  ASSERT_GT(expected.size(), std::size_t{2} << 20);
  EXPECT_TRUE(same_text(reformat_file(dump), expected));
  for (std::size_t piece : {4093, 65537}) {
    EXPECT_TRUE(same_text(reformat_pieces(dump, piece), expected)) << "pieces of " << piece;
  }
}

TEST_F(StatsDumpTest, UnreadableDumpEndsTheRunAfterAFatalLine) {
  controller();
  const std::string path = stats_dump_path(controller());
  testing::internal::CaptureStdout();
  MaybeEnd end = reformat_stats_dump(test::run_sink(), controller());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 1);
  EXPECT_THAT(error_log(), ::testing::HasSubstr(" : FATAL: Unable to open " + path +
                                                " for reading! \r\n"));
}

struct DeltaCase {
  long long elapsed;
  const char* line;
};

TEST_F(StatsDumpTest, SectionHeadPadsMinutesAndSeconds) {
  const DeltaCase cases[] = {{0, "TIME_DELTA: 00:00 (0s)\n"},
                             {59, "TIME_DELTA: 00:59 (59s)\n"},
                             {60, "TIME_DELTA: 01:00 (60s)\n"},
                             {303, "TIME_DELTA: 05:03 (303s)\n"},
                             {6001, "TIME_DELTA: 100:01 (6001s)\n"}};
  for (const DeltaCase& c : cases) {
    std::string text = stats_section_head(controller(), "volume", c.elapsed);
    EXPECT_EQ(text.substr(text.rfind("TIME_DELTA")), c.line);
  }
}

TEST_F(StatsDumpTest, SectionHeadLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"nfsv3", "orvex_nfs"}, {"volume", "orvex_vol"}, {"processor", "orvex_processor"},
      {"nfsv3x", "orvex_nfsv3x"}, {"volumes", "orvex_volumes"}};
  for (const auto& [object, label] : cases) {
    testing::internal::CaptureStdout();
    print_stats_section_head(test::run_sink(), controller(), object, 303);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), head(label)) << object;
  }
}

}  // namespace
}  // namespace orvex
