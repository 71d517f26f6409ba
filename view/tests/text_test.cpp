// Stamps, figures, banners and escaping: the small readers everything uses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "banner.h"
#include "json_text.h"
#include "stamp.h"
#include "text.h"

namespace orvex_view {
namespace {

// The good stamp ends in a space, which must be accepted. Reading and writing are checked
// together, since the parsed seconds go straight into iso_utc.
TEST(Stamp, GmtStampsReadAndIsoTimesWrite) {
  std::optional<long long> t = parse_gmt_stamp("Tue Dec 22 11:22:32 GMT 2026 ");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(iso_utc(*t), "2026-12-22T11:22:32Z");
  // 951782400 is 11016 whole days after 1970: 10957 up to the start of 2000, then 31 for January
  // and 28 more. The year 2000 divides by 400 and so has a 29 February.
  EXPECT_EQ(iso_utc(951782400), "2000-02-29T00:00:00Z");
  // After the first entry, each string differs from the good stamp in one part only: the zone, the
  // month name, an hour of one digit, or a day of 42.
  for (const char* bad : {"", "Tue Dec 22 11:22:32 UTC 2026", "Tue Foo 22 11:22:32 GMT 2026",
                          "Tue Dec 22 1:22:32 GMT 2026", "Tue Dec 42 11:22:32 GMT 2026"}) {
    EXPECT_FALSE(parse_gmt_stamp(bad).has_value()) << bad;
  }
}

// A figure is a number with an optional unit behind it. "cpu0" does not start with a number, and
// in "12abc34" digits follow the letters, so neither counts.
TEST(Figure, NumbersWithUnitsAndWordsThatAreNot) {
  // The value and unit are compared only where figure is true.
  struct Case {
    const char* word;
    bool figure;
    double value;
    const char* unit;
  };
  const Case cases[] = {
      {"48%", true, 48, "%"}, {"2809", true, 2809, ""}, {"-1.25", true, -1.25, ""},
      {"1999/s", true, 1999, "/s"}, {"32ms", true, 32, "ms"}, {"10s", true, 10, "s"},
      {"ops/s", false, 0, ""}, {"cpu0", false, 0, ""}, {"0a.16", false, 0, ""}, {"12abc34", false, 0, ""},
  };
  for (const Case& c : cases) {
    // Fresh for each word, so a unit left over from the previous case cannot make this one pass.
    std::string unit;
    std::optional<double> v = parse_figure(c.word, &unit);
    EXPECT_EQ(v.has_value(), c.figure) << c.word;
    // Both conditions are needed: v guards the dereference, and c.figure keeps a wrongly accepted
    // word to the one failure already reported above.
    if (v && c.figure) {
      EXPECT_DOUBLE_EQ(*v, c.value) << c.word;
      EXPECT_EQ(unit, c.unit) << c.word;
    }
  }
}

// For commands the target stands before the phase word, but for BEGIN and END of a phase it is the
// text after the second marker. An ERROR LOG line has the shape of a command and is told apart by
// that text.
TEST(Banner, EveryKindOfBannerLine) {
  struct Case {
    const char* line;
    BannerKind kind;
    const char* target;
    Phase phase;
    const char* text;
  };
  const Case cases[] = {
      {"=-=-=-=-=-= CONFIG filer1 PRESTATS =-=-=-=-=-= sysconfig -av", BannerKind::kCommand, "filer1",
       Phase::kPrestats, "sysconfig -av"},
      {"=-=-=-=-=-= PERF filer1:[TL]:tv1 POSTSTATS =-=-=-=-=-= tanvel run tv1 vscan", BannerKind::kCommand,
       "filer1:[TL]:tv1", Phase::kPoststats, "tanvel run tv1 vscan"},
      {"=-=-=-=-=-= PERF VM POSTSTATS =-=-=-=-=-= type ...\\VM\\ldisk_perfmon.out", BannerKind::kCommand, "VM",
       Phase::kPoststats, "type ...\\VM\\ldisk_perfmon.out"},
      {"=-=-=-=-=-= CONFIG VM POSTSTATS =-=-=-=-=-= ERROR LOG", BannerKind::kErrorLog, "VM", Phase::kPoststats,
       "ERROR LOG"},
      {"=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= filer1", BannerKind::kBeginPhase, "filer1", Phase::kPrestats,
       "filer1"},
      {"=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= VM", BannerKind::kEndPhase, "VM", Phase::kPoststats, "VM"},
      {"=-=-=-=-=-= BEGIN Iteration 2 =-=-=-=-=-= Tue Dec 22 11:22:32 GMT 2026", BannerKind::kBeginIteration, "",
       Phase::kNone, "Tue Dec 22 11:22:32 GMT 2026"},
      {"=-=-= Orvex Execution Statistics -=-=-=-=", BannerKind::kStatistics, "", Phase::kNone, ""},
      {"=-=-=-=-=-= not a banner", BannerKind::kNone, "", Phase::kNone, ""},
      {"=== BEGIN PRESTATS FOR ITERATION 1", BannerKind::kNone, "", Phase::kNone, ""},
  };
  for (const Case& c : cases) {
    Banner b = parse_banner(c.line);
    EXPECT_EQ(b.kind, c.kind) << c.line;
    // For a line that is no banner only the kind is promised, so the other fields are not
    // compared.
    if (b.kind == BannerKind::kNone) continue;
    EXPECT_EQ(b.target, c.target) << c.line;
    EXPECT_EQ(b.phase, c.phase) << c.line;
    EXPECT_EQ(b.text, c.text) << c.line;
  }
  // The iteration number has no field in Case. The "x" in place of a stamp shows that the number
  // is read without needing a valid time.
  EXPECT_EQ(parse_banner("=-=-=-=-=-= BEGIN Iteration 2 =-=-=-=-=-= x").iteration, 2);
  std::string tanvel;
  // The target is cut around ":[TL]:"; the part before it is returned and the part after it goes
  // to the second argument.
  EXPECT_EQ(controller_of("filer1:[TL]:tv1", &tanvel), "filer1");
  EXPECT_EQ(tanvel, "tv1");
}

TEST(Escaping, TextThatWouldBreakThePageOrTheDocument) {
  EXPECT_EQ(json_string("a\"b\\c\n</script><!--<script"), "\"a\\\"b\\\\c\\n\\u003c/script>\\u003c!--\\u003cscript\"");
  // JSON forbids raw control characters inside strings, so the byte must come out as an escape.
  EXPECT_EQ(json_string(std::string("\x01", 1)), "\"\\u0001\"");
  // The byte 0xFF cannot occur in UTF-8. It turns into U+FFFD, whose three bytes are EF BF BD, and
  // the text after it is kept.
  EXPECT_EQ(json_string("\xff" "ok"), "\"\xEF\xBF\xBDok\"");
  EXPECT_EQ(json_string("\xc3\xa9"), "\"\xc3\xa9\"");
  // What a strict reader refuses, each byte replaced: overlong forms,
  // surrogates, code points beyond U+10FFFF.
  for (const char* text : {"\xC0\x80", "\xE0\x80\xAF", "\xF0\x80\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    std::string replaced;
    // One replacement for each byte, not for each bad sequence: C0 80 gives two. The loop may stop
    // at zero because none of these texts contains a zero byte.
    for (std::size_t i = 0; text[i] != 0; ++i) replaced += "\xEF\xBF\xBD";
    EXPECT_EQ(json_string(text), "\"" + replaced + "\"") << text;
  }
  // The valid neighbours of the refused forms, U+D7FF just below the surrogates and U+10FFFF as
  // the last code point, must pass unchanged.
  EXPECT_EQ(json_string("\xED\x9F\xBF\xF4\x8F\xBF\xBF"), "\"\xED\x9F\xBF\xF4\x8F\xBF\xBF\"");
  EXPECT_EQ(html_escape("<b>&\"\x02"), "&lt;b&gt;&amp;&quot;\xEF\xBF\xBD");
  // JSON has no way to write NaN as a number.
  EXPECT_EQ(json_number(std::nan("")), "null");
}

}  // namespace
}  // namespace orvex_view
